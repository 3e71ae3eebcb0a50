// The pure parts of output: frames at a position, byte ranges, the 44-byte header, the
// segment list of a plan, names and their text conversion, the progress seconds field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "output/output_writer.h"
#include "output/segments.h"
#include "tests/support/wav_builder.h"

namespace spl {
namespace {

using test::Sjis;

// Positions count steps of 1/200 s. The expected frames are position / 200 in single precision,
// times the rate, rounded to a float again and cut to a whole number. For 1234567 at 44100 Hz the
// product is near 2^28, where floats lie 32 apart, so the result drops to 272,222,016. The
// comparison is exact, so computing in double or integers would fail the table.
TEST(FramesAt, SinglePrecisionTable) {
  struct Case {
    const char* id;
    uint32_t position;
    uint32_t rate;
    // 64 bits wide because rows such as 25 h at 48 kHz, 4,320,000,000 frames, do not fit in 32.
    uint64_t frames;
  };
  const Case cases[] = {
      {"zero", 0, 44100, 0},
      {"one second", 200, 44100, 44100},
      {"sixty seconds", 12000, 44100, 2646000},
      {"rounded product", 1234567, 44100, 272222016},  // exact 272,222,023.5
      {"one step truncated", 1, 44100, 220},           // exact 220.5
      {"one step 8 kHz", 1, 8000, 40},
      {"eight seconds 32768 Hz", 1600, 32768, 262144},
      {"48000 Hz, product rounded", 9876543, 48000, 2370370304},    // exact 2,370,370,320
      {"22050 Hz, product rounded", 4321987, 22050, 476499072},     // exact 476,499,066.75
      {"11025 Hz, seven steps", 7, 11025, 385},                     // exact 385.875
      // Past 2^24 steps the quotient is rounded once, not the position first: a float
      // position would give 3,699,376,128, 1,849,688,064 and 1,342,177,280.
      {"44100 Hz past 2^24 steps", 16777217, 44100, 3699376384},     // exact 3,699,376,348.5
      {"22050 Hz past 2^24 steps", 16777217, 22050, 1849688192},     // exact 1,849,688,174.25
      {"8000 Hz past 2^25 steps", 33554433, 8000, 1342177408},       // exact 1,342,177,320
      {"25 h at 48 kHz past 32 bits", 18000000, 48000, 4320000000},
      {"largest position at 192 kHz", 0xFFFFFFFFu, 192000, 4123168604160},  // float 21474836 s
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FramesAt(c.position, c.rate), c.frames) << c.id;
  }
}

// A range's start comes from the frames at its first boundary, its length from the frames of end
// minus start. Each is truncated on its own and then multiplied by the bytes per frame: 2,646,000
// frames x 4 = 10,584,000.
TEST(SegmentBytes, StartFromBoundaryLengthFromDifference) {
  WaveFormat format{2, 16, 44100};
  ByteRange64 a = SegmentBytes64(Segment{12000, 12001, false}, format);
  EXPECT_EQ(a.start, 10584000u);
  EXPECT_EQ(a.length, 880u);  // 220 frames from the one-step difference, not 221
  // The next segment's start is not this one's end: frames(12001) = 2,646,220.
  ByteRange64 b = SegmentBytes64(Segment{12001, 13000, false}, format);
  // Compared through FramesAt so that the two functions cannot drift apart: 2,646,220 frames x 4
  // bytes.
  EXPECT_EQ(b.start, FramesAt(12001, 44100) * 4u);

  WaveFormat mono8{1, 8, 8000};
  // The cut flag has no effect on the range. Step 200 is one second, 8000 one-byte frames, and the
  // 400 steps of length are 16,000 bytes.
  ByteRange64 c = SegmentBytes64(Segment{200, 600, true}, mono8);
  EXPECT_EQ(c.start, 8000u);
  EXPECT_EQ(c.length, 16000u);

  // Near the 4 GiB limit the 64-bit range keeps what 32 bits would lose.
  WaveFormat wide{8, 16, 192000};
  // Step 2,000,000 is 10,000 s, so the start is 1,920,000,000 frames x 16 bytes = 30,720,000,000.
  ByteRange64 far = SegmentBytes64(Segment{2000000, 2000200, false}, wide);
  EXPECT_EQ(far.start, FramesAt(2000000, 192000) * 16);
  // Keeps the case meaningful: with a start that fits 32 bits, a narrowed calculation would pass
  // unnoticed.
  EXPECT_GT(far.start, 0xFFFFFFFFull);
}

TEST(OutputHeader, FieldsOfStereoAndMono8) {
  uint8_t h[kOutputHeaderBytes];
  BuildOutputHeader(WaveFormat{2, 16, 44100}, 10584000, h);
  std::vector<uint8_t> b(h, h + kOutputHeaderBytes);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  // The RIFF size leaves out its own eight-byte chunk head, so it is the data plus 44 - 8 = 36
  // bytes.
  EXPECT_EQ(test::U32At(b, 4), 10584036u);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(test::U32At(b, 16), 16u);
  EXPECT_EQ(test::U16At(b, 20), 1u);
  EXPECT_EQ(test::U16At(b, 22), 2u);
  EXPECT_EQ(test::U32At(b, 24), 44100u);
  EXPECT_EQ(test::U32At(b, 28), 176400u);
  EXPECT_EQ(test::U16At(b, 32), 4u);
  EXPECT_EQ(test::U16At(b, 34), 16u);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(test::U32At(b, 40), 10584000u);

  // With no data the size fields must still be written, since h holds the values of the previous
  // header.
  BuildOutputHeader(WaveFormat{1, 8, 8000}, 0, h);
  b.assign(h, h + kOutputHeaderBytes);
  EXPECT_EQ(test::U32At(b, 4), 36u);
  EXPECT_EQ(test::U32At(b, 28), 8000u);
  EXPECT_EQ(test::U16At(b, 32), 1u);
  EXPECT_EQ(test::U32At(b, 40), 0u);

  // Bytes per second in 64 bits: 100,000,000 x 16 x 8 passes 32 bits before the shift.
  BuildOutputHeader(WaveFormat{8, 16, 100000000}, 0, h);
  b.assign(h, h + kOutputHeaderBytes);
  // In 32 bits the 12,800,000,000 bits per second would wrap to 4,210,065,408 and give 526,258,176
  // here.
  EXPECT_EQ(test::U32At(b, 28), 1600000000u);
  EXPECT_EQ(test::U16At(b, 32), 16u);
}

// Slot 0 carries the flag of the start, the last slot the end of the recording, and the slots
// between them the marks. Boundaries are ordered by position, not by slot. The start counts as cut
// only for flag 1, while a mark counts as cut for flag 2 as well. Where marks share a position the
// lowest slot decides: slot 3 wins over slot 7 although it is entered later. Empty stretches give
// no segment.
TEST(SegmentList, Cases) {
  struct Mark {
    int slot;
    uint32_t position;
    uint8_t flag;
  };
  struct Case {
    const char* id;
    uint8_t startFlag;
    uint32_t end;
    std::vector<Mark> marks;
    std::vector<Segment> expected;
  };
  const std::vector<Case> cases = {
      {"no marks", 0, 2000, {}, {{0, 2000, false}}},
      {"start cut", 1, 2000, {{1, 500, 0}}, {{0, 500, true}, {500, 2000, false}}},
      {"start flag 2 is kept", 2, 2000, {{1, 500, 0}}, {{0, 500, false}, {500, 2000, false}}},
      {"mark flag 2 is cut", 0, 2000, {{1, 500, 2}}, {{0, 500, false}, {500, 2000, true}}},
      {"same position lowest slot", 0, 2000, {{7, 500, 0}, {3, 500, 1}},
       {{0, 500, false}, {500, 2000, true}}},
      {"slots out of order with gaps", 0, 2000, {{9, 300, 1}, {2, 900, 0}},
       {{0, 300, false}, {300, 900, true}, {900, 2000, false}}},
      {"mark at the end", 0, 2000, {{1, 2000, 1}}, {{0, 2000, false}}},
      {"mark past the end", 0, 2000, {{1, 2400, 1}}, {{0, 2000, false}, {2000, 2400, true}}},
      {"empty recording", 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    CutList cuts;
    cuts.cutFlag[0] = c.startFlag;
    cuts.position.back() = c.end;
    for (const Mark& m : c.marks) {
      cuts.position[m.slot] = m.position;
      cuts.cutFlag[m.slot] = m.flag;
    }
    SegmentList list;
    BuildSegmentList(cuts, &list);
    // Must stop the test on a mismatch, because the loop below indexes the expected list by
    // list.count.
    ASSERT_EQ(list.count, static_cast<int>(c.expected.size())) << c.id;
    for (int r = 0; r < list.count; ++r) {
      EXPECT_EQ(list.segments[r].start, c.expected[r].start) << c.id << " segment " << r;
      EXPECT_EQ(list.segments[r].end, c.expected[r].end) << c.id << " segment " << r;
      EXPECT_EQ(list.segments[r].cut, c.expected[r].cut) << c.id << " segment " << r;
    }
  }
}

// Marks in descending slot order, as many as a fresh table holds and more: one segment per
// distinct boundary, in position order, each with the flag of its slot.
TEST(SegmentList, EveryMarkGivesASegment) {
  for (int marks : {255, 256, 700}) {
    CutList cuts;
    // The table has to grow before the loop writes slots up to 700.
    ASSERT_TRUE(GrowMarkSlots(&cuts, marks));
    for (int s = kFirstMarkSlot; s <= marks; ++s) {
      // Slot order is the reverse of position order: with 255 marks slot 1 lies at 2550 and slot
      // 255 at 10. A list built in slot order would fail.
      cuts.position[s] = 10u * static_cast<uint32_t>(marks + 1 - s);
      cuts.cutFlag[s] = static_cast<uint8_t>(s % 2);
    }
    // Set after the growth so that it lands in the last slot of the grown table; 50000 lies past
    // the highest mark, 7000.
    cuts.position.back() = 50000;
    SegmentList list;
    BuildSegmentList(cuts, &list);
    ASSERT_EQ(list.count, marks + 1) << marks;
    ASSERT_EQ(list.segments.size(), static_cast<size_t>(marks + 1)) << marks;
    EXPECT_EQ(list.segments[0].end, 10u) << marks;
    for (int r = 1; r <= marks; ++r) {
      // Inverts the formula that filled the slots: with 255 marks, boundary 1 belongs to slot 255,
      // which is odd and so cut.
      const int slot = marks + 1 - r;  // the slot holding boundary r = 10 r
      ASSERT_EQ(list.segments[r].start, 10u * r) << marks << " segment " << r;
      ASSERT_EQ(list.segments[r].cut, slot % 2 == 1) << marks << " segment " << r;
    }
    EXPECT_EQ(list.segments[marks].end, 50000u) << marks;
  }
}

SourceWave SourceAt(const std::string& path) {
  SourceWave s;
  s.path = path;
  size_t dot = path.rfind('.');
  // The offset is that of the character after the last dot, or 0 without one. The search does not
  // stop at a slash, so "/rec.2007/show" gives 5, an offset inside the folder name that the naming
  // code has to ignore.
  s.extensionOffset = dot == std::string::npos ? 0 : static_cast<uint32_t>(dot + 1);
  return s;
}

// The path stays UTF-8 and only the suffix is converted from Shift-JIS. What cannot be converted
// becomes "?", and a slash becomes a space so that the suffix cannot name another folder. An empty
// suffix yields the source's own path.
TEST(OutputNames, JoinedNameFromStemAndSuffix) {
  struct Case {
    const char* id;
    std::string path;
    std::string suffixSjis;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"default", "/rec/show.wav", "_cutted", "/rec/show_cutted.wav"},
      {"no extension", "/rec/show", "_cutted", "/rec/show_cutted.wav"},
      {"dot only in the folder", "/rec.2007/show", "_cutted", "/rec.2007/show_cutted.wav"},
      {"two dots", "/rec/a.b.wav", "_x", "/rec/a.b_x.wav"},
      {"empty suffix", "/rec/show.wav", "", "/rec/show.wav"},
      {"Japanese suffix", "/rec/番組.wav", Sjis("_カット"), "/rec/番組_カット.wav"},
      {"unconvertible byte", "/rec/show.wav", "_\x81", "/rec/show_?.wav"},
      {"slash never leaves the folder", "/rec/show.wav", "/x", "/rec/show x.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinedOutputName(SourceAt(c.path), c.suffixSjis.c_str()), c.expected) << c.id;
  }
}

TEST(OutputNames, StemIgnoresAnOffsetOutsideTheFileName) {
  SourceWave s;
  s.path = "/rec.2007/show";
  s.extensionOffset = 5;  // just after the folder's '.'
  // Cutting at offset 5 would leave only "/rec" and put the output outside the folder.
  EXPECT_EQ(NameStem(s), "/rec.2007/show");
  s.extensionOffset = 0;
  EXPECT_EQ(NameStem(s), "/rec.2007/show");
}

// The text is the number modulo 10^digits, padded with zeros, with digits held to 0 to 9. Numbers
// that outgrow the field repeat earlier texts: 123 and 23 both give "23" in two digits.
TEST(OutputNames, NumberText) {
  struct Case {
    const char* id;
    uint32_t number;
    int32_t digits;
    const char* expected;
  };
  const Case cases[] = {
      {"two digits", 7, 2, "07"},
      {"leading digits lost", 123, 2, "23"},
      {"nine digits", 1, 9, "000000001"},
      {"three digits from 1000", 1000, 3, "000"},
      {"digits above 9 count as 9", 1, 12, "000000001"},
      {"zero digits", 5, 0, ""},
      {"negative digits", 5, -3, ""},
      {"2^31 modulo 10^9", 2147483648u, 9, "147483648"},
      {"largest", 4294967295u, 9, "294967295"},
  };
  for (const Case& c : cases) EXPECT_EQ(NumberText(c.number, c.digits), c.expected) << c.id;
}

TEST(OutputNames, ShiftJisRoundTrip) {
  EXPECT_EQ(SjisToUtf8(Sjis("区切り_")), "区切り_");
  EXPECT_EQ(Utf8ToSjis("区切り_"), Sjis("区切り_"));
  // The literal is split because "b" is a hex digit and would otherwise be read as part of the
  // \x80 escape. The four bytes of the emoji give a single "?".
  EXPECT_EQ(Utf8ToSjis("a\xF0\x9F\x98\x80" "b"), "a?b");  // an emoji has no CP932 code
  EXPECT_EQ(SjisToUtf8("a\x81"), "a?");                  // a lead byte without its trail
}

TEST(TemporaryName, HiddenInTheSameFolderAndUnique) {
  std::string a = TemporaryName("/rec/show_cutted.wav");
  std::string b = TemporaryName("/rec/show_cutted.wav");
  // rfind from position 0 tests for a prefix. Only the prefix is fixed, since the ending differs
  // from call to call.
  EXPECT_EQ(a.rfind("/rec/.show_cutted.wav.part-", 0), 0u) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(TemporaryName("show.wav").rfind(".show.wav.part-", 0), 0u);
  // A long UTF-8 name is shortened on a character boundary and stays a valid file name.
  std::string longName;
  // With the leading dot, ".wav" and ".part-" these 240 bytes already reach 251, which leaves four
  // for the unique ending within 255.
  for (int i = 0; i < 80; ++i) longName += "番";  // 240 bytes
  std::string t = TemporaryName("/rec/" + longName + ".wav");
  // Drops the five characters of "/rec/", as the limit applies to the file name alone.
  std::string file = t.substr(5);
  EXPECT_LE(file.size(), 255u);
  // A character cut in half would come back from the conversion as "?" and differ from the
  // original.
  EXPECT_EQ(SjisToUtf8(Utf8ToSjis(file)), file) << "cut inside a character";
}

// The field is always six characters here. Below 10,000 the number is padded with spaces; from
// there only the last four digits remain, zeros included, so 10005 shows as "  0005".
TEST(ProgressSeconds, FieldText) {
  struct Case {
    uint64_t seconds;
    const char* text;
  };
  const Case cases[] = {{0, "     0"},   {9, "     9"},   {10, "    10"},   {999, "   999"},
                        {1000, "  1000"}, {9999, "  9999"}, {10005, "  0005"}, {12345, "  2345"}};
  for (const Case& c : cases) EXPECT_EQ(SecondsFieldText(c.seconds), c.text) << c.seconds;
}

}  // namespace
}  // namespace spl
