// zarvik._pictures: "zarvik-cli import" for Python. The package (zarvik/pictures.py) turns
// keywords into option texts and the JSON report into a dict; this file only crosses the
// border, without the interpreter's lock while the pictures are imported.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>

#include "pictures/import_options.h"
#include "pictures/import_report.h"
#include "workbench/option_text.h"

namespace py = pybind11;

PYBIND11_MODULE(_pictures, m) {
    m.doc() = "Pictures of any format brought into a database the workbench reads";
    m.def(
        "import_pictures",
        [](const std::string& source, const std::string& destination, std::optional<std::string> list,
           std::optional<std::string> align, std::optional<std::string> noFace, std::optional<std::string> size,
           std::optional<std::string> ed, std::optional<std::string> leftEye, std::optional<std::string> jobs,
           std::optional<std::string> library) {
            ImportOptionTexts texts{list, align, noFace, size, ed, leftEye, jobs, library};
            try {
                py::gil_scoped_release release;
                const ImportRequest request = ReadImportRequest(source, destination, texts);
                const ImportPlan plan = PlanImport(request);
                const std::unique_ptr<FaceAligner> aligner = LoadAligner(request);
                return ImportReportJson(plan, RunImport(plan, aligner.get()));
            } catch (const OptionError& e) {
                throw py::value_error(e.Message);
            }
        },
        py::arg("source"), py::arg("destination"), py::arg("list"), py::arg("align"), py::arg("no_face"),
        py::arg("size"), py::arg("ed"), py::arg("left_eye"), py::arg("jobs"), py::arg("library"));
}
