#pragma once
// The report an import ends with, as text for a person and as JSON for a script (the same
// counts under the names of ImportReport's members).

#include <string>

#include "pictures/import_run.h"

// Lines like
//   400 pictures of 40 persons into "db" (align box, 92 x 112)
//     400 read, 0 kept from an earlier import
//     388 aligned by the eyes, 10 by the face box only, 2 centre-cropped without a face, 0 skipped without a face
//     400 written, 0 refused, 0 other files passed over
// then one line per refused picture and per output not written, with the reason.
std::string ImportReportText(const ImportPlan& plan, const ImportReport& report);

// {"source": ..., "list": ..., "destination": ..., "settings": {"align", "no-face", "size",
// "ed", "left-eye"}, "pictures", "persons", "read", "kept", "eyes", "face_box", "cropped",
// "skipped", "resized", "written", "refused", "write_failed", "ignored", "not_done",
// "stopped", "refusals": [{"picture", "reason"}], "write_failures": [...], "version"}.
std::string ImportReportJson(const ImportPlan& plan, const ImportReport& report);
