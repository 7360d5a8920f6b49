/*
 * Pins the byte layout of the packed log's records and header by checking the encoders and
 * decoders against fixed bytes. One example, kept both as raw bytes and as a built record, is
 * encoded and decoded separately, so an error mirrored in both directions still shows. Further
 * cases take extreme field values through both directions and check the header's padding and name
 * limit.
 */
#include "logfile/record.h"

#include <gtest/gtest.h>

#include <string>

#include "log_builder.h"

namespace {

using logfile::QsoRecord;

// The record with number 5, first long 123456789, 1985-01-15 14:23:30 UTC,
// the first flag, 20 m, N0CALL and MA, as a packed log holds it.
const unsigned char kExampleBytes[logfile::kRecordSize] = {
    0x05, 0x00, 0x15, 0xCD, 0x5B, 0x07, 0x00, 0x00, 0x00, 0x00, 0xE2, 0x89, 0x4A,
    0x1C, 0x01, 0x04, 0x4E, 0x30, 0x43, 0x41, 0x4C, 0x4C, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x4D, 0x41, 0x00, 0x00, 0x00, 0xFF, 0xFF};

// No trailer is passed here, yet the example's last two bytes are FF FF, so the tests rely on
// make_record leaving it at -1.
QsoRecord example_record() {
    return test_support::make_record("N0CALL", 4, 474647010, 5, "MA", 123456789, 0, 0x01);
}

// The length is given because the bytes hold zeros: read as a C string, they would end after the
// leading 0x05.
std::string example_bytes() {
    return {reinterpret_cast<const char*>(kExampleBytes), sizeof kExampleBytes};
}

TEST(Record, EncodesTheExampleByteForByte) {
    // Filled with '?' so that a byte the encoder leaves unwritten, padding zeros included, fails
    // the comparison.
    std::string out(logfile::kRecordSize, '?');
    logfile::encode_record(example_record(), out.data());
    EXPECT_EQ(out, example_bytes());
}

TEST(Record, DecodesEveryFieldOfTheExample) {
    const QsoRecord r = logfile::decode_record(example_bytes().data());
    EXPECT_EQ(r.number, 5);
    EXPECT_EQ(r.first_long, 123456789);
    EXPECT_EQ(r.second_long, 0);
    EXPECT_EQ(r.qso_time, 474647010);
    EXPECT_TRUE(r.first_flag());
    EXPECT_FALSE(r.second_flag());
    EXPECT_EQ(r.band_code, 4);
    EXPECT_EQ(r.call_text(), "N0CALL");
    EXPECT_EQ(r.short_text_text(), "MA");
    EXPECT_EQ(r.trailer, -1);
}

TEST(Record, ExtremeValuesSurviveEncodeAndDecode) {
    QsoRecord r;
    r.number = INT16_MIN;
    r.first_long = INT32_MIN;
    r.second_long = INT32_MAX;
    r.qso_time = -1;
    r.flags = 0xFF;
    r.band_code = -128;
    r.call.fill('\xE9');
    r.short_text.fill('Z');
    // A value other than -1 shows that the trailer is stored from the record, and its two unequal
    // bytes show their order.
    r.trailer = 0x1234;
    std::string bytes(logfile::kRecordSize, '\0');
    logfile::encode_record(r, bytes.data());
    // Little-endian, so the low byte of the trailer comes first at offset 35.
    EXPECT_EQ(bytes[35], '\x34');
    EXPECT_EQ(bytes[36], '\x12');
    const QsoRecord back = logfile::decode_record(bytes.data());
    EXPECT_EQ(back.number, INT16_MIN);
    EXPECT_EQ(back.first_long, INT32_MIN);
    EXPECT_EQ(back.second_long, INT32_MAX);
    EXPECT_EQ(back.qso_time, -1);
    EXPECT_EQ(back.flags, 0xFF);
    EXPECT_EQ(back.band_code, -128);
    EXPECT_EQ(back.trailer, 0x1234);
    // Texts without a zero byte end at the end of their own field.
    EXPECT_EQ(back.call_text(), std::string(14, '\xE9'));
    EXPECT_EQ(back.short_text_text(), "ZZZZZ");
}

TEST(Header, HoldsTheNameTheModeLetterAndZerosElsewhere) {
    std::string bytes(logfile::kHeaderSize, '?');
    logfile::encode_header({"CONTEST", 'C'}, bytes.data());
    std::string expected(logfile::kHeaderSize, '\0');
    expected.replace(0, 7, "CONTEST");
    // The mode letter sits at offset 167, far past the name, with zeros between.
    expected[167] = 'C';
    EXPECT_EQ(bytes, expected);

    const logfile::LogHeader header = logfile::decode_header(bytes.data());
    EXPECT_EQ(header.log_name, "CONTEST");
    EXPECT_EQ(header.mode_letter, 'C');
}

TEST(Header, KeepsAtMost35CharactersOfTheName) {
    const std::string name(50, 'N');
    std::string bytes(logfile::kHeaderSize, '?');
    // Mode letter 0 leaves offset 167 zero too, so everything from offset 36 on can be checked as
    // zeros. Of the 50 characters, 35 are kept and offset 35 holds the ending zero.
    logfile::encode_header({name, 0}, bytes.data());
    EXPECT_EQ(bytes.substr(0, 36), std::string(35, 'N') + '\0');
    EXPECT_EQ(bytes.find_first_not_of('\0', 36), std::string::npos);
}

}  // namespace
