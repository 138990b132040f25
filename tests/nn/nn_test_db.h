#pragma once
// A tiny face database built in memory for the network tests: class and sample records,
// training marks, the training order and one float input vector per image, filled from a
// generator of its own (the program-wide one is left to the networks). TheFaceDB points at
// it while it lives.

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "facedb/face_db.h"
#include "nn/mlp.h"

struct NnTestDb {
    CClassSet<unsigned char> Raw;
    CFaceDB Db{&Raw};
    CClassSet<float> Inputs;

    // classes x samples images with vectors of `length` values in [-0.5, 0.5); the first
    // `training` samples of every class are training images; every class is Authorized.
    NnTestDb(int classes, int samples, int length, int training, unsigned seed = 1) {
        Db.SetShape(std::vector<int>(static_cast<std::size_t>(classes), samples));
        for (int c = 0; c < classes; ++c) {
            ClassRecord& cls = Db.Classes[c];
            std::snprintf(cls.Name, sizeof cls.Name, "s%d", c + 1);
            cls.Authorized = 1;
            for (int s = 0; s < samples; ++s) {
                std::snprintf(cls.Samples[s].Name, sizeof cls.Samples[s].Name, "%d.pgm", s + 1);
                cls.Samples[s].Training = s < training ? 1 : 0;
            }
        }
        Inputs.AllocateForDatabase(Db, length);
        std::mt19937 gen(seed);
        std::uniform_real_distribution<float> value(-0.5f, 0.5f);
        for (int c = 0; c < classes; ++c)
            for (int s = 0; s < samples; ++s)
                for (int i = 0; i < length; ++i) Inputs.Vectors[c][s][i] = value(gen);
        TheFaceDB = &Db;
    }
    ~NnTestDb() {
        if (TheFaceDB == &Db) TheFaceDB = nullptr;
    }
    NnTestDb(const NnTestDb&) = delete;
    NnTestDb& operator=(const NnTestDb&) = delete;
};

// Collects every status text a network shows.
struct StatusLog {
    std::vector<std::string> Lines;
    void Attach(CMLP& net) {
        net.StatusHook = [this](const std::string& text) { Lines.push_back(text); };
    }
    bool Contains(const std::string& text) const {
        for (const auto& line : Lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const auto& line : Lines) n += line == text ? 1 : 0;
        return n;
    }
};

// Copies every weight of net (row by row) for later comparison.
inline std::vector<float> AllWeights(const CMLP& net) {
    std::vector<float> all;
    for (int l = 1; l <= net.LastLayer; ++l)
        for (int j = 0; j < net.Sizes[l]; ++j)
            for (int k = 0; k < net.Sizes[l - 1]; ++k) all.push_back(net.Weights[l][j][k]);
    return all;
}
