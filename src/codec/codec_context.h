// The working state of the codecs, in one object the caller creates, owns
// and may reuse from one thread to the next (never by two threads at once):
// the transfer buffers, the decoder and packer tables, the compress codec,
// the kernel's pipe and the line-end translator, each made on first use and
// kept for speed. With it come what the caller asks of the codecs (the
// translation modes, whether progress is shown, the lzw2 choice) and the
// reporter they tell what they find.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/reporter.h"
#include "base/types.h"

namespace tarlo {

// The transfer buffer: every codec reads its input this many bytes at a time.
inline constexpr std::size_t PAKBUFSIZ = 0xFF80;  // 65,408 bytes

struct CodecOptions {
    // Line-end conventions: of the data given (transfrom) and to write
    // (transto); -1 none (this system's), 0 CR, 1 LF, 2 CR LF.
    std::int16_t transfrom = -1;
    std::int16_t transto = -1;
    bool verbose = false;    // progress steps and the progress mark are told
    bool packLzw2 = false;   // method 3 packs LZW/2 instead of storing

    bool translating() const { return transfrom != -1 || transto != -1; }
};

// Each codec's state derives from this, so that the context can hold it
// without knowing it.
class CodecState {
public:
    virtual ~CodecState() = default;
};

enum class CodecSlot : std::size_t {
    kLzwDecoder,
    kLzwPacker,
    kLzw2Packer,
    kCompressCodec,
    kSqueezeDecoder,
    kKernelPipe,
    kLineEnds,
    kCount,
};

class CodecContext {
public:
    explicit CodecContext(Reporter& reporter, const CodecOptions& options = {});
    ~CodecContext();
    CodecContext(const CodecContext&) = delete;
    CodecContext& operator=(const CodecContext&) = delete;

    CodecOptions options;

    Reporter& reporter() { return *reporter_; }
    // Tells a progress step when progress is shown.
    void Progress(Step step) {
        if (options.verbose) reporter_->Progress(step);
    }
    void Spin() { reporter_->Spin(); }
    void Tell(const Notice& notice) { reporter_->Tell(notice); }

    // The transfer buffer, PAKBUFSIZ bytes.
    onebyt* buffer();
    // A buffer of count transfer blocks, for copies that show no progress.
    onebyt* large_buffer(std::size_t blocks);

    // The state of one codec, made on first use. Only that codec's own file
    // names its type: it is complete there.
    template <typename State>
    State& state(CodecSlot slot) {
        auto& held = states_[static_cast<std::size_t>(slot)];
        if (!held) held = std::make_unique<State>();
        return static_cast<State&>(*held);
    }

private:
    Reporter* reporter_;
    std::unique_ptr<onebyt[]> buffer_;
    std::unique_ptr<onebyt[]> large_;
    std::size_t large_blocks_ = 0;
    std::array<std::unique_ptr<CodecState>, static_cast<std::size_t>(CodecSlot::kCount)> states_;
};

}  // namespace tarlo
