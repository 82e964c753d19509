// The key decoder: terminal byte strings to PC key words, however the reads split them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/terminfo.h"
#include "platform/terminal/key_decoder.h"

namespace tw {

// Googletest finds this by argument-dependent lookup, so it has to stand in KeyWord's own
// namespace and not in the unnamed one below. The int casts print numbers, where a uint8_t would
// go out as a raw character.
void PrintTo(const KeyWord& key, std::ostream* out) {
  *out << "{" << int(key.character) << ", " << int(key.scan) << "}";
}

namespace {

using Keys = std::vector<KeyWord>;
using enum ScanCode;

// A key that gives a character carries the scan code none: Enter is {13, none}.
KeyWord character(uint8_t c) {
  return {c, none};
}
// A key without a character has 0 in its place and is told by the scan code alone.
KeyWord scan(ScanCode s) {
  return {0, s};
}

struct Case {
  // Also the source of the test's name, so it must stay unique once blanks and punctuation have
  // become underscores.
  const char* name;
  std::string bytes;
  Keys keys;
};

// Stands in the unnamed namespace because Case does; the name is enough to find the row of a
// failed test.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Every key word the decoder gives for `bytes` fed in chunks of `chunk` bytes, then a timeout.
Keys decodeInChunks(KeyDecoder& decoder, const std::string& bytes, size_t chunk) {
  Keys keys;
  // substr cuts the last piece short, so a chunk larger than the input feeds it whole. Keys are
  // drained after each piece, which gives the decoder a chance to answer too early on a partial
  // sequence.
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    std::string piece = bytes.substr(at, chunk);
    decoder.feed(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
    while (auto key = decoder.next()) keys.push_back(*key);
  }
  // The timeout comes only after the last piece. One between pieces would change the meaning: Esc,
  // timeout, "[A" is no longer an arrow.
  decoder.timeout();
  while (auto key = decoder.next()) keys.push_back(*key);
  return keys;
}

const Case cases[] = {
    // Characters.
    {"Enter", "\r", {character(13)}},
    {"CtrlC", "\x03", {character(3)}},
    {"CtrlS and CtrlQ", "\x13\x11", {character(19), character(17)}},
    {"Backspace 127", "\x7f", {character(8)}},
    {"CtrlH", "\x08", {character(8)}},
    {"Ctrl2 as byte 0", std::string(1, '\0'), {scan(two)}},
    {"text", "a1 ", {character('a'), character('1'), character(' ')}},
    {"e acute", "\xc3\xa9", {character(0x82)}},
    {"pound and block", "\xc2\xa3\xe2\x96\x88", {character(0x9c), character(0xdb)}},
    {"no code page 437 glyph",
     "\xe2\x82\xac"
     "x",
     {character('x')}},
    {"emoji dropped",
     "\xf0\x9f\x98\x80"
     "x",
     {character('x')}},
    {"malformed UTF-8 dropped", "\xa9\xc3(", {character('(')}},
    // Cursor block and editing keys.
    {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {scan(up), scan(down), scan(right), scan(left)}},
    {"arrows SS3", "\x1bOA\x1bOD", {scan(up), scan(left)}},
    {"Home End",
     "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~",
     {scan(home), scan(end), scan(home), scan(end), scan(home), scan(end)}},
    {"Ins Del PgUp PgDn",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {scan(insert), scan(del), scan(pageUp), scan(pageDown)}},
    {"Ctrl Left Right Home End",
     "\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F",
     {scan(ctrlLeft), scan(ctrlRight), scan(ctrlHome), scan(ctrlEnd)}},
    {"Ctrl PgUp PgDn", "\x1b[5;5~\x1b[6;5~", {scan(ctrlPageUp), scan(ctrlPageDown)}},
    {"Ctrl Up outside the PC table", "\x1b[1;5A", {scan(ctrlUp)}},
    {"Shift Tab", "\x1b[Z", {scan(tab)}},
    // Function keys.
    {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {scan(f1), scan(f2), scan(f3), scan(f4)}},
    {"F5 to F10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {scan(f5), scan(f6), scan(f7), scan(f8), scan(f9), scan(f10)}},
    {"F11 F12", "\x1b[23~\x1b[24~", {scan(f11), scan(f12)}},
    {"Shift Alt Ctrl F1",
     "\x1b[1;2P\x1b[1;3P\x1b[1;5P",
     {scan(shiftF1), scan(altF1), scan(ctrlF1)}},
    {"modified F10",
     "\x1b[21;2~\x1b[21;5~\x1b[21;3~",
     {scan(scanAfter(shiftF1, 9)), scan(scanAfter(ctrlF1, 9)), scan(altF10)}},
    {"modified F11 F12",
     "\x1b[23;2~\x1b[24;2~\x1b[23;5~\x1b[24;5~\x1b[23;3~\x1b[24;3~",
     {scan(shiftF11), scan(shiftF12), scan(ctrlF11), scan(ctrlF12), scan(altF11), scan(altF12)}},
    {"Ctrl Shift F1 is Ctrl F1", "\x1b[1;6P", {scan(ctrlF1)}},
    {"Linux console F1 to F5",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {scan(f1), scan(f2), scan(f3), scan(f4), scan(f5)}},
    {"SS3 with modifier digit", "\x1bO2P", {scan(shiftF1)}},
    {"keypad application mode",
     "\x1bOM\x1bOk\x1bOm\x1bOj\x1bOo",
     {character(13), character('+'), character('-'), character('*'), character('/')}},
    // Num Lock off: the keys under the digits, as rxvt-unicode and mlterm send them.
    {"keypad cursor keys",
     "\x1bOw\x1bOq\x1bOy\x1bOs\x1bOx\x1bOr\x1bOt\x1bOv\x1bOu\x1bOp\x1bOn",
     {scan(home), scan(end), scan(pageUp), scan(pageDown), scan(up), scan(down), scan(left),
      scan(right), scan(center), scan(insert), scan(del)}},
    {"keypad 5 of the Linux console", "\x1b[G", {scan(center)}},
    // Alt.
    {"Alt letters", "\x1bx\x1bq\x1bM", {scan(x), scan(q), scan(m)}},
    {"Alt digits minus equals",
     "\x1b"
     "1\x1b"
     "0\x1b-\x1b=",
     {scan(alt1), scan(scanAfter(alt1, 9)), scan(scanAfter(alt1, 10)), scan(altEquals)}},
    {"Alt Backspace outside the PC table", "\x1b\x7f", {scan(backspace)}},
    {"Alt e acute gives nothing", "\x1b\xc3\xa9z", {character('z')}},
    {"Esc Esc", "\x1b\x1b", {character(27), character(27)}},
    {"Esc then arrow", "\x1b\x1b[A", {character(27), scan(up)}},
    {"lone Esc", "\x1b", {character(27)}},
    {"Alt O alone", "\x1bO", {scan(o)}},
    // CSI u and modifyOtherKeys.
    {"CSI u letters",
     "\x1b[97u\x1b[97;5u\x1b[97;3u\x1b[97;2u",
     {character('a'), character(1), scan(a), character('A')}},
    {"CSI u specials",
     "\x1b[13u\x1b[27u\x1b[127u\x1b[9;2u\x1b[50;5u",
     {character(13), character(27), character(8), scan(tab), scan(two)}},
    {"CSI u with shifted key", "\x1b[49:33;2u", {character('!')}},
    {"CSI u e acute", "\x1b[233u", {character(0x82)}},
    {"CSI u Caps Lock ignored", "\x1b[97;65u", {character('a')}},
    {"CSI u Ctrl Alt gives nothing", "\x1b[97;7ux", {character('x')}},
    {"modifyOtherKeys", "\x1b[27;5;105~\x1b[27;3;49~", {character(9), scan(alt1)}},
    // Noise.
    {"unknown final byte", "\x1b[1;5xq", {character('q')}},
    {"cursor position report", "\x1b[12;40Rz", {character('z')}},
    {"private report", "\x1b[?1;2cz", {character('z')}},
    {"control byte cuts a sequence", "\x1b[1;\x03", {character(3)}},
    {"unfinished sequence dropped", "\x1b[1;5", {}},
};

class KeyDecoderTable : public testing::TestWithParam<Case> {};

// Size + 1 feeds the row whole; 1, 2 and 3 cut it at different places, inside escape sequences and
// UTF-8 characters alike. The expected keys are the same for each size.
TEST_P(KeyDecoderTable, DecodesWholeAndSplit) {
  const Case& c = GetParam();
  for (size_t chunk : {c.bytes.size() + 1, size_t{1}, size_t{2}, size_t{3}}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    // A new decoder for each pass keeps leftovers of the last one out, and the empty list leaves
    // only the built-in grammar to answer. With () for {} this line would declare a function.
    KeyDecoder decoder(std::vector<KeyString>{});
    EXPECT_EQ(decodeInChunks(decoder, c.bytes, chunk), c.keys);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (char ch : std::string(info.param.name)) {
                             // Googletest accepts only letters, digits and underscores here. The
                             // cast matters because isalnum is undefined for a negative char.
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return name;
                         });

// Feeds without draining or timing out, so that each test decides when those happen.
void feed(KeyDecoder& decoder, const std::string& bytes) {
  decoder.feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceUntilTheTimeout) {
  KeyDecoder decoder(std::vector<KeyString>{});
  feed(decoder, "\x1b");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waitingForMore());
  // Still no key: "1;5" are parameters, and the final byte that names the key is missing. D
  // completes it as Ctrl+Left.
  feed(decoder, "[1;5");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waitingForMore());
  feed(decoder, "D");
  EXPECT_EQ(decoder.next(), scan(ctrlLeft));
  EXPECT_FALSE(decoder.waitingForMore());

  // Esc and a letter in separate reads without a timeout between them are still Alt.
  feed(decoder, "\x1b");
  feed(decoder, "a");
  EXPECT_EQ(decoder.next(), scan(a));

  // The same two bytes with the timeout between them are Esc and then the letter.
  feed(decoder, "\x1b");
  // The timeout settles the pending Esc as a key of its own, so the letter that follows is no
  // longer taken as Alt+A.
  decoder.timeout();
  feed(decoder, "a");
  EXPECT_EQ(decoder.next(), character(27));
  EXPECT_EQ(decoder.next(), character('a'));
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_FALSE(decoder.waitingForMore());
}

TEST(KeyDecoder, HalfAUtf8CharacterWaits) {
  KeyDecoder decoder(std::vector<KeyString>{});
  feed(decoder, "\xc3");
  // Asked before next() is called, so the waiting state must already be right after feed(). The
  // lead byte c3 announces one more byte.
  EXPECT_TRUE(decoder.waitingForMore());
  EXPECT_EQ(decoder.next(), std::nullopt);
  feed(decoder, "\xa9");
  EXPECT_EQ(decoder.next(), character(0x82));
}

TEST(KeyDecoder, TerminfoStringsComeBeforeTheGrammar) {
  // An entry may declare a string the grammar reads otherwise, or one it cannot read at all.
  KeyDecoder decoder({{"\x1bOw", scan(end)}, {"\x1b[[9z", scan(f10)}, {"x", scan(escape)}});
  Keys keys = decodeInChunks(decoder, "\x1bOw\x1b[[9z\x1bOpx", 1);
  EXPECT_EQ(keys, (Keys{scan(end), scan(f10), scan(insert), character('x')}));
}

TEST(KeyDecoder, AKeyStringThatStartsALongerOneWaitsForIt) {
  // The entry's own strings, one the start of another, and a built-in one ("\x1b[[C", F3) that
  // the entry's "\x1b[" starts.
  const std::vector<KeyString> strings = {
      {"\x1bOx", scan(f9)}, {"\x1bOxy", scan(f10)}, {"\x1b[", scan(f11)}};
  struct Split {
    std::string bytes;
    Keys keys;  // after the bytes and a timeout
  };
  // The longest match wins, and a shorter one counts once the longer is ruled out. After ESC O x
  // an "a" rules out ESC O x y, so F9 comes out and then the a; with nothing after it, the timeout
  // gives F9. ESC [ [ C is F3 and not F11 followed by "[C".
  const Split splits[] = {
      {"\x1bOxy", {scan(f10)}}, {"\x1bOx", {scan(f9)}}, {"\x1bOxa", {scan(f9), character('a')}},
      {"\x1b[[C", {scan(f3)}},  {"\x1b[", {scan(f11)}},
  };
  for (const Split& split : splits) {
    for (size_t chunk : {split.bytes.size(), size_t{1}, size_t{2}, size_t{3}}) {
      // PrintToString escapes the control bytes, which would otherwise reach the terminal that
      // shows the failure.
      SCOPED_TRACE(testing::PrintToString(split.bytes) + " in chunks of " + std::to_string(chunk));
      KeyDecoder decoder(strings);
      EXPECT_EQ(decodeInChunks(decoder, split.bytes, chunk), split.keys);
    }
  }
}

TEST(KeyDecoder, TheTerminalsOwnEntryAgreesWithTheGrammar) {
  // Whatever $TERM names, its declared key strings must not change what these keys mean.
  KeyDecoder decoder(terminfoEntry().keyStrings);
  // Single bytes give a declared string that is the start of one of these sequences the chance to
  // match too soon.
  Keys keys = decodeInChunks(decoder, "\x1bOP\x1b[24~\x1b[A\x1bOB\x1b[3~\x1b[1;5D\x7f", 1);
  EXPECT_EQ(keys, (Keys{scan(f1), scan(f12), scan(up), scan(down), scan(del), scan(ctrlLeft),
                        character(8)}));
}

TEST(KeyDecoder, APasteInOneReadGivesEveryKeyAndKeepsAnUnfinishedTail) {
  // A pasted column of amounts as one read (a page hands a paste over whole), ending in the
  // first half of a cursor key whose rest comes in the next read.
  const std::string amount = "-1234.56\r";
  constexpr size_t pastedLines = 50000;
  std::string paste;
  for (size_t i = 0; i < pastedLines; ++i) paste += amount;
  KeyDecoder decoder(std::vector<KeyString>{});
  feed(decoder, paste + "\x1b[");
  EXPECT_EQ(decoder.bufferedBytes(), 2u);
  feed(decoder, "A");
  Keys keys;
  while (auto key = decoder.next()) keys.push_back(*key);
  ASSERT_EQ(keys.size(), pastedLines * amount.size() + 1);
  for (size_t i = 0; i < pastedLines * amount.size(); i += amount.size() * 997) {
    EXPECT_EQ(keys[i], character('-'));
    EXPECT_EQ(keys[i + amount.size() - 1], character(13));
  }
  EXPECT_EQ(keys.back(), scan(up));
  EXPECT_FALSE(decoder.waitingForMore());
}

// The terminal's answers to the program's questions come among typed keys, whole or split over
// reads however they come: they give no key, what they said is kept, and the keys around them
// stay in order.
TEST(KeyDecoder, AnswersAmongKeysAreTakenOutAndTheKeysKeptInOrder) {
  const std::string shapeAnswer = "\x1bP1$r2 q\x1b\\";
  const std::string positionAnswer = "\x1b[5;7R";
  const std::string bytes = "k" + shapeAnswer + "1" + positionAnswer + "07\r";
  for (size_t chunk : {bytes.size(), size_t{1}, size_t{2}, size_t{3}}) {
    SCOPED_TRACE("chunk size " + std::to_string(chunk));
    TerminalAnswers answers;
    answers.asked(true);
    KeyDecoder decoder(std::vector<KeyString>{}, &answers);
    EXPECT_EQ(
        decodeInChunks(decoder, bytes, chunk),
        (Keys{character('k'), character('1'), character('0'), character('7'), character(13)}));
    ASSERT_TRUE(answers.shape().has_value());
    EXPECT_EQ(answers.shape()->shape, 2);
    EXPECT_EQ(answers.position(), (std::pair{5, 7}));
    EXPECT_FALSE(answers.owed());
  }
}

// While the position is owed its answer is no key, even where the same bytes are one (xterm's
// Ctrl+F3 is ESC [ 1 ; 5 R); once it has come they are the key again. A start of an answer that
// never finishes is read as keys after the timeout.
TEST(KeyDecoder, AnAnswerOwedIsNoKeyAndOneComeIsNoLongerLookedFor) {
  const std::string ctrlF3 = "\x1b[1;5R";
  TerminalAnswers answers;
  answers.asked(false);
  KeyDecoder decoder(std::vector<KeyString>{}, &answers);
  EXPECT_EQ(decodeInChunks(decoder, ctrlF3, 1), Keys{});
  EXPECT_FALSE(answers.owed());
  EXPECT_EQ(decodeInChunks(decoder, ctrlF3, 1), Keys{scan(scanAfter(ctrlF1, 2))});

  TerminalAnswers shapeOwed;
  shapeOwed.asked(true);
  KeyDecoder waiting(std::vector<KeyString>{}, &shapeOwed);
  feed(waiting, "\x1bP1");
  EXPECT_EQ(waiting.next(), std::nullopt);
  EXPECT_TRUE(waiting.holdingAnswer());
  waiting.timeout();
  EXPECT_EQ(waiting.next(), scan(p));
  EXPECT_EQ(waiting.next(), character('1'));
}

// Keys thrown away (the return prompt's flush) take no start of an answer with them, whose rest
// would be typed otherwise.
TEST(KeyDecoder, ClearKeepsTheStartOfAnAnswerOwed) {
  TerminalAnswers answers;
  answers.asked(true);
  KeyDecoder decoder(std::vector<KeyString>{}, &answers);
  feed(decoder, "x\x1bP1$r");
  decoder.clear();
  feed(decoder, "2 q\x1b\\y");
  EXPECT_EQ(decoder.next(), character('y'));
  EXPECT_EQ(decoder.next(), std::nullopt);
  ASSERT_TRUE(answers.shape().has_value());
  EXPECT_EQ(answers.shape()->shape, 2);
}

TEST(KeyDecoder, ClearDropsEverything) {
  KeyDecoder decoder(std::vector<KeyString>{});
  // Leaves both kinds of state behind: two finished keys not yet read, and a sequence cut after
  // its second byte. clear() has to drop both.
  feed(decoder, "ab\x1b[");
  decoder.clear();
  EXPECT_FALSE(decoder.waitingForMore());
  EXPECT_EQ(decoder.next(), std::nullopt);
}

}  // namespace
}  // namespace tw
