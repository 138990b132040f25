/*
 * Gathers per-image vectors, from a stored set or from a network's layer, into one row-major
 * matrix. Both public functions walk classes then samples, skip images without a vector, and hand
 * the others to AddRow, which extends every per-row list together so one index means one image
 * throughout.
 */
#include "workbench/image_vectors.h"

#include <cstring>

namespace {

void AddRow(ImageMatrix& m, const CFaceDB& db, int c, int s, const float* values, int length) {
    const ClassRecord& cls = db.Classes[c];
    const SampleRecord& sample = cls.Samples[s];
    // The size bound keeps a name that fills its field without a terminating zero from being read
    // past the end.
    m.Classes.emplace_back(cls.Name, strnlen(cls.Name, sizeof cls.Name));
    m.Samples.emplace_back(sample.Name, strnlen(sample.Name, sizeof sample.Name));
    m.ClassIndex.push_back(c);
    m.Training.push_back(sample.Training != 0 ? 1 : 0);
    m.Mirrored.push_back(sample.Mirrored != 0 ? 1 : 0);
    // Row r starts at r * Columns, so length must equal m.Columns.
    m.Values.insert(m.Values.end(), values, values + length);
    ++m.Rows;
}

}  // namespace

ImageMatrix VectorsOf(const CFaceDB& db, const CClassSet<float>& set) {
    ImageMatrix m;
    if (set.Empty || set.VectorLength <= 0) return m;
    m.Columns = set.VectorLength;
    for (int c = 0; c < db.ClassCount; ++c)
        for (int s = 0; s < db.Classes[c].SampleCount; ++s)
            if (const float* v = set.At(c, s); v != nullptr) AddRow(m, db, c, s, v, m.Columns);
    return m;
}

ImageMatrix LayerOutputsOf(const CFaceDB& db, CMLP& net, int layer) {
    ImageMatrix m;
    if (net.Inputs == nullptr || layer < 0 || layer >= net.LayerCount) return m;
    m.Columns = net.Sizes[layer];
    for (int c = 0; c < db.ClassCount; ++c)
        for (int s = 0; s < db.Classes[c].SampleCount; ++s) {
            if (net.Inputs->At(c, s) == nullptr) continue;
            // This changes net itself, so each row is copied out before the next image's pass.
            net.SetInput(c, s);
            net.Forward();
            AddRow(m, db, c, s, net.Outputs[layer], m.Columns);
        }
    return m;
}
