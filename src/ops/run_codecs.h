// What the operations hand the core for this run: the codec context, with
// the options the settings give at the moment of the call, and the keys
// for names and sidecars.
#pragma once

#include "codec/codec_context.h"
#include "host/name_keys.h"

namespace tarlo {

// The run's codec context (its tables and buffers live for the run), its
// options taken from the settings as they stand now: an operation that
// changes a setting for a while changes what the codecs are asked.
CodecContext& RunCodecs();

// A codec context for data expanded where no one watches it (a disk image
// read for its volume): it tells nothing, not even the progress mark, so
// that a listing holds only its lines. Its options are the run's, as
// RunCodecs sets them.
CodecContext& SilentCodecs();

// The extension keys for names and sidecars, from the settings.
NameKeys RunNameKeys();

}  // namespace tarlo
