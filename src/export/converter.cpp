// Which converter takes which file, and the conversion through it.
#include "export/converter.h"

#include "export/apple_text.h"
#include "export/applesoft.h"
#include "export/hires.h"
#include "export/integer_basic.h"
#include "export/super_hires.h"

namespace tarlo {
namespace {

// kSource is also read by ExportFile to choose sequential reading.
constexpr std::uint32_t kText = 0x04;
constexpr std::uint32_t kBinary = 0x06;
constexpr std::uint32_t kFoto = 0x08;
constexpr std::uint32_t kSource = 0xB0;
constexpr std::uint32_t kPackedPicture = 0xC0;
constexpr std::uint32_t kPicture = 0xC1;
constexpr std::uint32_t kIntegerBasic = 0xFA;
constexpr std::uint32_t kApplesoft = 0xFC;

}  // namespace

Converter FindConverter(std::uint32_t file_type, std::uint32_t aux_type, std::uint64_t length) {
    switch (file_type) {
    case kApplesoft:
        return Converter::kApplesoft;
    case kIntegerBasic:
        return Converter::kIntegerBasic;
    case kText:
    case kSource:
        return Converter::kText;
    case kFoto:
        // A $08 file of any length is taken, so ConvertHires can refuse a wrong length with a
        // message. A $06 file outside these bounds gets kNone and therefore no refusal at all.
        return aux_type < 0x4000 ? Converter::kHires : Converter::kNone;
    case kBinary:
        return (aux_type == 0x2000 || aux_type == 0x4000) && length >= kHiresShortest && length <= kHiresLength
                   ? Converter::kHires
                   : Converter::kNone;
    case kPicture:
        // Only aux $0000 for $C1 and $0001 for $C0; any other aux type leaves the file
        // unconverted.
        return aux_type == 0x0000 ? Converter::kSuperHires : Converter::kNone;
    case kPackedPicture:
        return aux_type == 0x0001 ? Converter::kPackedSuperHires : Converter::kNone;
    default:
        return Converter::kNone;
    }
}

ExportKind KindOf(Converter converter) {
    switch (converter) {
    case Converter::kApplesoft:
    case Converter::kIntegerBasic:
    case Converter::kText:
        return ExportKind::kText;
    case Converter::kHires:
    case Converter::kSuperHires:
    case Converter::kPackedSuperHires:
        return ExportKind::kPng;
    case Converter::kNone:
        break;
    }
    return ExportKind::kNone;
}

const char* ExportSuffix(Converter converter) {
    // Follows KindOf, so a converter's suffix comes from the kind it makes.
    switch (KindOf(converter)) {
    case ExportKind::kText:
        return ".txt";
    case ExportKind::kPng:
        return ".png";
    case ExportKind::kNone:
        break;
    }
    return "";
}

const char* ConverterName(Converter converter) {
    switch (converter) {
    case Converter::kApplesoft:
        return "an Applesoft BASIC program";
    case Converter::kIntegerBasic:
        return "an Integer BASIC program";
    case Converter::kText:
        return "a text file";
    case Converter::kHires:
        return "a hi-res picture";
    case Converter::kSuperHires:
        return "a super hi-res picture";
    case Converter::kPackedSuperHires:
        return "a packed super hi-res picture";
    case Converter::kNone:
        break;
    }
    return "";
}

ExportResult ExportFile(std::uint32_t file_type, std::uint32_t aux_type, std::span<const onebyt> bytes) {
    // Calls FindConverter with the span's size as the length, so the converter used here is the
    // one FindConverter reports for the same file.
    switch (FindConverter(file_type, aux_type, bytes.size())) {
    case Converter::kApplesoft:
        return ListApplesoft(bytes, aux_type);
    case Converter::kIntegerBasic:
        return ListIntegerBasic(bytes);
    case Converter::kText:
        // A $B0 file, or a $04 file with aux 0, is read as sequential and stops at its first 0
        // byte. A $04 file with a nonzero aux (a record length) is read whole.
        return ConvertAppleText(bytes, file_type == kSource || aux_type == 0);
    case Converter::kHires:
        return ConvertHires(bytes);
    case Converter::kSuperHires:
        return ConvertSuperHires(bytes);
    case Converter::kPackedSuperHires:
        return ConvertPackedSuperHires(bytes);
    case Converter::kNone:
        break;
    }
    // The default result has converter kNone, so taken() is false and the caller has nothing to
    // report.
    return {};
}

}  // namespace tarlo
