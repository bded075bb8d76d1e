// What the operations say about an archive whose structure is damaged: the
// reading operations end with a report of it, the writers refuse it.
#pragma once

#include "nufx/reader.h"

namespace tarlo {

// Ends a reading operation on a damaged archive, after all its other work
// and output: one line on standard error for each damage the reader noted
// ("bytes X to Y: no record could be read" for a stretch a salvaging read
// passed over, in the archive's own offsets, Y the last byte of it), then
// status 255. Returns at once for a sound archive.
void ReportDamage(const ArchiveList& archive);

// Ends a writer's run with status 255, before anything is written, when the
// archive is damaged: "Tarlo: 'NAME' is damaged (WHAT); not modified".
void RefuseDamaged(const ArchiveList& archive);

}  // namespace tarlo
