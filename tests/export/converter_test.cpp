// Which converter takes which file, and the copies and words ExportFile
// hands back for each.
#include "export/converter.h"

#include <gtest/gtest.h>

#include "support/basic_tokenizer.h"
#include "support/codec_bytes.h"
#include "support/png_pixels.h"

namespace tarlo {
namespace {

using fixture::Bytes;

TEST(Converter, TakesFilesByTypeAuxTypeAndLength) {
    struct Case {
        std::uint32_t file_type;
        std::uint32_t aux_type;
        std::uint64_t length;
        Converter converter;
    };
    const Case kCases[] = {
        {0xFC, 0x0801, 100, Converter::kApplesoft},  {0xFC, 0x0000, 0, Converter::kApplesoft},
        {0xFA, 0x0000, 100, Converter::kIntegerBasic},
        {0x04, 0x0000, 100, Converter::kText},       {0x04, 0x0080, 100, Converter::kText},
        {0xB0, 0x0003, 100, Converter::kText},
        // A hi-res screen by its type takes any length (a wrong one is refused)...
        {0x08, 0x0000, 8192, Converter::kHires},     {0x08, 0x3FFF, 100, Converter::kHires},
        {0x08, 0x4000, 8192, Converter::kNone},      {0x08, 0x4001, 8192, Converter::kNone},
        // ...a binary file only at a screen's address and length.
        {0x06, 0x2000, 8192, Converter::kHires},     {0x06, 0x4000, 8184, Converter::kHires},
        {0x06, 0x2000, 8183, Converter::kNone},      {0x06, 0x2000, 8193, Converter::kNone},
        {0x06, 0x2001, 8192, Converter::kNone},      {0x06, 0x0800, 8192, Converter::kNone},
        {0xC1, 0x0000, 32768, Converter::kSuperHires}, {0xC1, 0x0000, 10, Converter::kSuperHires},
        {0xC1, 0x0002, 32768, Converter::kNone},
        {0xC0, 0x0001, 1000, Converter::kPackedSuperHires}, {0xC0, 0x0002, 1000, Converter::kNone},
        {0x00, 0x0000, 100, Converter::kNone},       {0xFF, 0x0000, 100, Converter::kNone},
        {0x1FC, 0x0801, 100, Converter::kNone},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.file_type) + "/" + std::to_string(c.aux_type) + " " + std::to_string(c.length));
        EXPECT_EQ(FindConverter(c.file_type, c.aux_type, c.length), c.converter);
    }
}

TEST(Converter, NamesTheKindOfEachCopy) {
    struct Case {
        Converter converter;
        ExportKind kind;
        const char* suffix;
    };
    const Case kCases[] = {
        {Converter::kNone, ExportKind::kNone, ""},
        {Converter::kApplesoft, ExportKind::kText, ".txt"},
        {Converter::kIntegerBasic, ExportKind::kText, ".txt"},
        {Converter::kText, ExportKind::kText, ".txt"},
        {Converter::kHires, ExportKind::kPng, ".png"},
        {Converter::kSuperHires, ExportKind::kPng, ".png"},
        {Converter::kPackedSuperHires, ExportKind::kPng, ".png"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(KindOf(c.converter), c.kind);
        EXPECT_STREQ(ExportSuffix(c.converter), c.suffix);
        EXPECT_EQ(std::string(ConverterName(c.converter)).empty(), c.converter == Converter::kNone);
    }
}

TEST(Converter, ExportsThroughTheConverterThatTakesTheFile) {
    // Applesoft at its aux type's address.
    ExportResult result = ExportFile(0xFC, 0x4001, fixture::TokenizeApplesoft("10 PRINT 1\n20 END\n", 0x4001));
    EXPECT_EQ(result.converter, Converter::kApplesoft);
    EXPECT_EQ(result.bytes, "10 PRINT 1\n20 END\n");
    // Integer BASIC.
    result = ExportFile(0xFA, 0, fixture::TokenizeIntegerBasic("10 PRINT 1\n"));
    EXPECT_EQ(result.bytes, "10 PRINT 1\n");
    // Sequential text ends at a 0 byte; random-access text and source do not... source does.
    const Bytes text = {0xC1, 0x8D, 0x00, 0xC2};
    EXPECT_EQ(ExportFile(0x04, 0, text).bytes, "A\n");
    EXPECT_EQ(ExportFile(0x04, 0x40, text).bytes, "A\nB");
    EXPECT_EQ(ExportFile(0xB0, 0x40, text).bytes, "A\n");
    // Pictures.
    result = ExportFile(0x06, 0x2000, Bytes(8192));
    EXPECT_EQ(result.converter, Converter::kHires);
    EXPECT_EQ(fixture::DecodePng(result.bytes).width, 280u);
    result = ExportFile(0xC1, 0, Bytes(32768));
    EXPECT_EQ(fixture::DecodePng(result.bytes).width, 320u);
    result = ExportFile(0xC0, 1, Bytes(512, 0xFF));  // 512 runs of 256 zeros... of 0xFF: 128 runs fill it
    EXPECT_EQ(result.converter, Converter::kPackedSuperHires);
    EXPECT_EQ(result.refusal, "a packed super hi-res picture unpacks to more than 32,768 bytes");
    result = ExportFile(0xC0, 1, Bytes(256, 0xFF));
    EXPECT_TRUE(result.converted()) << result.refusal;
}

TEST(Converter, RefusesOrPassesOver) {
    // A picture of the wrong length is taken and refused; a binary file of
    // that length is no picture at all.
    ExportResult result = ExportFile(0x08, 0, Bytes(100));
    EXPECT_TRUE(result.taken());
    EXPECT_FALSE(result.converted());
    EXPECT_EQ(result.refusal, "a hi-res picture is 8,184 to 8,192 bytes, not 100");
    result = ExportFile(0x06, 0x2000, Bytes(100));
    EXPECT_FALSE(result.taken());
    EXPECT_FALSE(result.converted());
    EXPECT_EQ(result.bytes, "");
    EXPECT_EQ(result.refusal, "");
    // A damaged program is converted, with the words for its damage.
    Bytes program = fixture::TokenizeApplesoft("10 END\n20 END\n");
    program[6] = 0x00;  // line 20 points back to the start
    program[7] = 0x08;
    result = ExportFile(0xFC, 0x0801, program);
    EXPECT_TRUE(result.converted());
    EXPECT_EQ(result.damage, "the line chain breaks at offset 6");
    EXPECT_EQ(result.bytes, "10 END\n20 END\n[the line chain breaks at offset 6]\n");
}

TEST(Converter, GroupsCountsByThousands) {
    EXPECT_EQ(GroupedCount(0), "0");
    EXPECT_EQ(GroupedCount(999), "999");
    EXPECT_EQ(GroupedCount(1000), "1,000");
    EXPECT_EQ(GroupedCount(32768), "32,768");
    EXPECT_EQ(GroupedCount(1234567), "1,234,567");
}

}  // namespace
}  // namespace tarlo
