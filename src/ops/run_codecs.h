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

// The extension keys for names and sidecars, from the settings.
NameKeys RunNameKeys();

}  // namespace tarlo
