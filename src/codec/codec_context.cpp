// CodecContext: the buffers, made on first use.
#include "codec/codec_context.h"

namespace tarlo {

CodecContext::CodecContext(Reporter& reporter, const CodecOptions& options) : options(options), reporter_(&reporter) {}

CodecContext::~CodecContext() = default;

onebyt* CodecContext::buffer() {
    // Made once and reused; its bytes are left uninitialized.
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<onebyt[]>(PAKBUFSIZ);
    return buffer_.get();
}

onebyt* CodecContext::large_buffer(std::size_t blocks) {
    // The buffer only grows: asking for 4 blocks and then 2 keeps the 4; a larger request replaces
    // it, dropping its contents.
    if (large_blocks_ < blocks) {
        large_ = std::make_unique_for_overwrite<onebyt[]>(blocks * PAKBUFSIZ);
        large_blocks_ = blocks;
    }
    return large_.get();
}

}  // namespace tarlo
