/*
 * Pins down the wire format of the online messages, from single numbers and strings up to whole
 * payloads. Small helpers build the expected bytes by hand, so a mistake shared by writer and
 * reader cannot cancel itself out. Reads run inside ErrorOf, which turns a refusal into text for
 * the tables to compare; a message's header has to be read before its payload. The fixture swaps
 * the global car catalogue, because reading a roster entry looks up its car folder there. The last
 * test is about the timing of a notice and uses no packets.
 */
#include "online/packet_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// A catalogue of three cars for the roster entries to name.
class OnlineCodec : public ::testing::Test {
protected:
    // The three paths differ in form: a drive with backslashes, a relative path with backslashes
    // and one with forward slashes. In each the car's name is the folder just before the file
    // name, so the names are car00, Quillet and plovast.
    void SetUp() override {
        savedCatalogue_ = gCarCatalogue;
        savedCount_ = gCarCount;
        gCarCatalogue = {"D:\\cars\\car00\\parameters.txt", "cars\\Quillet\\parameters.txt",
                         "cars/plovast/parameters.txt"};
        // The count is a separate global and has to follow the catalogue's size.
        gCarCount = int32_t(gCarCatalogue.size());
    }
    void TearDown() override {
        gCarCatalogue = savedCatalogue_;
        gCarCount = savedCount_;
    }

private:
    // A full copy, since SetUp overwrites the global vector itself.
    std::vector<std::string> savedCatalogue_;
    int32_t savedCount_ = 0;
};

// Success has a text of its own here, so it cannot be confused with an exception whose message is
// empty.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

// Lowest byte first whatever the machine's own order: 17 becomes 17, 0, 0, 0.
std::vector<uint8_t> U32(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

// Joins the parts in the order given. A braced list such as {1, 0, 2} can stand as a part of raw
// bytes.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> bytes;
    for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

// A string is its length as four bytes and then its characters, with no terminator, so "hi" takes
// 6 bytes. The length is not checked here, which lets the tables build strings that a reader must
// refuse.
std::vector<uint8_t> Text(const std::string& text) {
    return Join({U32(uint32_t(text.size())), std::vector<uint8_t>(text.begin(), text.end())});
}

// Copies the bit pattern without converting the value, so NaN and infinity can be put into a
// packet too. 1.0f is 0x3F800000 and comes out as 0, 0, 0x80, 0x3F.
std::vector<uint8_t> F32(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U32(bits);
}

// 64 characters, which take 68 bytes in a packet with the length in front.
const std::string kDigest(64, 'a');

// Leaves loaded at its default; the round trip expects it to come back false between two flags
// that are true.
RosterEntry Entry(const std::string& name, const std::string& folder, int32_t skin) {
    RosterEntry entry;
    entry.playerId = 0x40000003u;
    entry.name = name;
    entry.carFolder = folder;
    entry.skin = skin;
    entry.ready = true;
    entry.bot = true;
    return entry;
}

// The wire form of an entry: id, name, folder, skin and three flag bytes, the middle one being
// loaded. The last flag is 2, and rows that expect success show that a flag byte above 1 is not
// refused. A skin of -1 is sent as four 0xFF bytes.
std::vector<uint8_t> EntryBytes(const std::string& name, const std::string& folder, int32_t skin) {
    return Join({U32(7), Text(name), Text(folder), U32(uint32_t(skin)), {1, 0, 2}});
}

} // namespace

TEST_F(OnlineCodec, WriterPutsLittleEndianNumbersAndCountedStrings) {
    PacketWriter writer;
    writer.PutU8(0xAB);
    writer.PutU32(0x01020304u);
    writer.PutI32(-2);
    writer.PutF32(1.0f);
    writer.PutString("hi");
    // -2 appears in two's complement as 0xFE and three 0xFF bytes.
    EXPECT_EQ(writer.Bytes(), Join({{0xAB}, {4, 3, 2, 1}, {0xFE, 0xFF, 0xFF, 0xFF}, {0, 0, 0x80, 0x3F}, Text("hi")}));

    // A header takes 9 bytes: four letters, the protocol number 17 as four bytes and the kind,
    // which is 8 for controls.
    PacketWriter header = BeginOnlineMessage(MSG_CONTROLS);
    EXPECT_EQ(header.Bytes(), (std::vector<uint8_t>{'K', 'T', 'R', 'N', 17, 0, 0, 0, 8}));
}

TEST_F(OnlineCodec, StringsAtTheWriterLimit) {
    PacketWriter writer;
    writer.PutString(std::string(4096, 'x'));
    // 4 length bytes and 4096 characters. The limit is inclusive, as one character more is
    // refused.
    EXPECT_EQ(writer.Size(), 4100u);
    // The length has to be checked before anything is written; otherwise a refusal would leave a
    // stray length in the packet.
    EXPECT_EQ(ErrorOf([&] { writer.PutString(std::string(4097, 'x')); }), "Network string too long");
    EXPECT_EQ(writer.Size(), 4100u);   // nothing of the refused string was appended
}

// Every reader edge: each row is the bytes, how they are read, and the text
// of the refusal ("" when the read succeeds and ends exactly at the end).
TEST_F(OnlineCodec, ReaderEdges) {
    using Read = std::function<void(PacketReader&)>;
    // The limit belongs to the call, not to the string: 15 bytes pass and 16 are refused. The text
    // rows use it too: space and tilde pass, while tab, 127 and bytes above 127 do not.
    const Read name = [](PacketReader& r) { r.ReadString(15); };
    const Read f32 = [](PacketReader& r) { r.ReadF32(); };
    const Read u32 = [](PacketReader& r) { r.ReadU32(); };
    // Moves the reader to byte 17 before the bad float. The error must name the position where the
    // number starts, not 21, where it ends.
    const Read at17 = [](PacketReader& r) {
        for (int i = 0; i < 17; i++) r.ReadU8();
        r.ReadF32();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // In the huge length row the call allows 0xFFFFFFFF bytes, so the limit cannot catch it.
        // The length has to be compared with the bytes that are left, without a sum that could
        // wrap round.
        Read read;
        // Also shows which check comes first: a folder of 121 bytes fails as a string, before the
        // catalogue is asked. Folder names are compared by case, so quillet does not match
        // Quillet.
        std::string error;
    } cases[] = {
        {"15-byte name", Text(std::string(15, 'n')), name, ""},
        {"16-byte name", Text(std::string(16, 'n')), name, "Invalid network string"},
        {"length past the end", Join({U32(10), {'a', 'b'}}), [](PacketReader& r) { r.ReadString(64); },
         "Invalid network string"},
        {"huge length", Join({U32(0xFFFFFFFFu), {'a'}}), [](PacketReader& r) { r.ReadString(0xFFFFFFFFu); },
         "Invalid network string"},
        {"tab", Text("a\tb"), name, "Invalid network text"},
        {"byte 127", Text("a\x7F"), name, "Invalid network text"},
        {"byte 200", Text("caf\xC3\xA9"), name, "Invalid network text"},
        {"space and tilde", Text(" ~"), name, ""},
        {"1e9", F32(1e9f), f32, ""},
        {"-1e9", F32(-1e9f), f32, ""},
        {"zero", F32(0.0f), f32, ""},
        {"negative zero", F32(-0.0f), f32, ""},
        {"subnormal", F32(std::numeric_limits<float>::denorm_min()), f32, ""},
        {"1.5e9 at 17", Join({std::vector<uint8_t>(17, 0), F32(1.5e9f)}), at17, "Invalid network number at byte 17"},
        {"NaN", F32(std::nanf("")), f32, "Invalid network number at byte 0"},
        {"infinity", F32(-INFINITY), f32, "Invalid network number at byte 0"},
        {"three bytes of a u32", {1, 2, 3}, u32, "Truncated network packet"},
        {"one byte too many", {1, 2, 3, 4, 5}, u32, "Unexpected network payload"},
        {"version 16", Join({{'K', 'T', 'R', 'N'}, U32(16), {4}}), [](PacketReader& r) { ReadOnlineHeader(r); },
         "Incompatible Kestrune protocol"},
        {"other magic", Join({{'K', 'T', 'R', 'X'}, U32(17), {4}}), [](PacketReader& r) { ReadOnlineHeader(r); },
         "Incompatible Kestrune protocol"},
        {"no kind byte", Join({{'K', 'T', 'R', 'N'}, U32(17)}), [](PacketReader& r) { ReadOnlineHeader(r); },
         "Truncated network packet"},
        {"skin 1024", EntryBytes("Ann", "plovast", 1024), [](PacketReader& r) { ReadRosterEntry(r); }, ""},
        {"skin 1025", EntryBytes("Ann", "plovast", 1025), [](PacketReader& r) { ReadRosterEntry(r); },
         "Invalid skin"},
        {"negative skin", EntryBytes("Ann", "plovast", -1), [](PacketReader& r) { ReadRosterEntry(r); }, ""},
        {"car not installed", EntryBytes("Ann", "zeppo", 0), [](PacketReader& r) { ReadRosterEntry(r); },
         "Missing car: zeppo"},
        {"car of another case", EntryBytes("Ann", "quillet", 0), [](PacketReader& r) { ReadRosterEntry(r); },
         "Missing car: quillet"},
        {"car folder of 121 bytes", EntryBytes("Ann", std::string(121, 'c'), 0),
         [](PacketReader& r) { ReadRosterEntry(r); }, "Invalid network string"},
    };
    for (const Case& c : cases) {
        PacketReader reader(c.bytes);
        const std::string error = ErrorOf([&] {
            c.read(reader);
            // Turns leftover bytes into a refusal: five bytes read as one u32 leave one over. It
            // also proves that a successful read took exactly its own bytes.
            reader.ExpectEnd();
        });
        EXPECT_EQ(error, c.error.empty() ? "(no error)" : c.error) << c.what;
    }
}

TEST_F(OnlineCodec, RosterEntryRoundTrips) {
    PacketWriter writer;
    WriteRosterEntry(writer, Entry("[BOT] Quill", "Quillet", 3));
    PacketReader reader(writer.Bytes());
    const RosterEntry entry = ReadRosterEntry(reader);
    // ReadRosterEntry does not check for the end itself, since in a car choice the digest still
    // follows the entry.
    reader.ExpectEnd();
    EXPECT_EQ(entry.playerId, 0x40000003u);
    EXPECT_EQ(entry.name, "[BOT] Quill");
    EXPECT_EQ(entry.carFolder, "Quillet");
    EXPECT_EQ(entry.skin, 3);
    EXPECT_TRUE(entry.ready);
    EXPECT_FALSE(entry.loaded);
    EXPECT_TRUE(entry.bot);
}

// Each simple payload: written, read back after its header, at its size.
TEST_F(OnlineCodec, SimplePayloadsRoundTripAtTheirSizes) {
    struct Case {
        const char* what;
        PacketWriter message;
        uint8_t kind;
        // The whole message with its 9 header bytes. Ready adds one byte and makes 10; Loaded adds
        // a race id of 4 and a digest of 68 and makes 81; Controls adds eight fields of 4 and
        // makes 41.
        size_t size;
        std::function<void(PacketReader&)> check;
    };
    // Steer and throttle sit at the two ends of the accepted range, and 0xD0 sets the bits 0x80,
    // 0x40 and 0x10, which are all allowed.
    ControlsMessage controls{5, 6, -127, 127, 0xD0, 1, 2, 3};
    const std::vector<Case> cases = {
        {"Ready", WriteReadyMessage(true), MSG_READY, 10, [](PacketReader& r) { EXPECT_TRUE(ReadReadyMessage(r)); }},
        {"Loaded", WriteLoadedMessage({9, kDigest}), MSG_LOADED, 81,
         [](PacketReader& r) {
             const RaceDigestMessage m = ReadLoadedMessage(r);
             EXPECT_EQ(m.raceId, 9u);
             EXPECT_EQ(m.trackDigest, kDigest);
         }},
        {"RaceRunning", WriteRaceRunningMessage(0xDEADBEEFu), MSG_RACE_RUNNING, 13,
         [](PacketReader& r) { EXPECT_EQ(ReadRaceRunningMessage(r), 0xDEADBEEFu); }},
        {"Controls", WriteControlsMessage(controls), MSG_CONTROLS, 41,
         [](PacketReader& r) {
             const ControlsMessage m = ReadControlsMessage(r);
             EXPECT_EQ(m.raceId, 5u);
             EXPECT_EQ(m.sequence, 6u);
             EXPECT_EQ(m.steer, -127);
             EXPECT_EQ(m.throttle, 127);
             EXPECT_EQ(m.buttons, 0xD0u);
             EXPECT_EQ(m.firePresses, 1u);
             EXPECT_EQ(m.repositionPresses, 2u);
             EXPECT_EQ(m.hornPresses, 3u);
         }},
        {"EndRace", WriteEndRaceMessage(), MSG_END_RACE, 9, [](PacketReader& r) { ReadEndRaceMessage(r); }},
        {"LeaveRace (client)", WriteLeaveRaceMessage({4, false, 0}), MSG_LEAVE_RACE, 13,
         [](PacketReader& r) { EXPECT_EQ(ReadLeaveRaceMessage(r, false).raceId, 4u); }},
        {"LeaveRace (host)", WriteLeaveRaceMessage({4, true, 12}), MSG_LEAVE_RACE, 17,
         [](PacketReader& r) {
             // The flag passed to the reader chooses the form. Only a leave message from the host
             // carries a player id, hence 17 bytes against 13, so the reader must know which side
             // sent it.
             const LeaveRaceMessage m = ReadLeaveRaceMessage(r, true);
             EXPECT_EQ(m.raceId, 4u);
             EXPECT_EQ(m.playerId, 12u);
         }},
        {"PickupRequest", WritePickupRequestMessage({3, 10, 99}), MSG_PICKUP_REQUEST, 21,
         [](PacketReader& r) {
             // Type 10 and amount 99 are the highest values accepted; 11 and 100 are refused in
             // the next test.
             const PickupRequestMessage m = ReadPickupRequestMessage(r);
             EXPECT_EQ(m.raceId, 3u);
             EXPECT_EQ(m.pickupType, 10u);
             EXPECT_EQ(m.amount, 99u);
         }},
        {"ContinueChampionship", WriteContinueChampionshipMessage(77), MSG_CONTINUE_CHAMPIONSHIP, 13,
         [](PacketReader& r) { EXPECT_EQ(ReadContinueChampionshipMessage(r), 77u); }},
        {"CarChoice", WriteCarChoiceMessage({Entry("Ann", "plovast", 2), kDigest}), MSG_CAR_CHOICE,
         9 + 4 + 4 + 3 + 4 + 7 + 4 + 3 + 4 + 64,
         [](PacketReader& r) {
             // The size adds up to 106: header 9, id 4, name 4 + 3, folder 4 + 7, skin 4, flags 3
             // and digest 4 + 64.
             const CarChoiceMessage m = ReadCarChoiceMessage(r);
             EXPECT_EQ(m.entry.carFolder, "plovast");
             EXPECT_EQ(m.carDigest, kDigest);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.message.Size(), c.size) << c.what;
        PacketReader reader(c.message.Bytes());
        // Reading the header gives the kind and leaves the reader at the payload, where the check
        // begins.
        EXPECT_EQ(ReadOnlineHeader(reader), c.kind) << c.what;
        EXPECT_EQ(ErrorOf([&] { c.check(reader); }), "(no error)") << c.what;

        // One byte more than the payload is refused.
        std::vector<uint8_t> longer = c.message.Bytes();
        // The check callbacks never call ExpectEnd, so the refusal of this extra byte has to come
        // from the message readers themselves.
        longer.push_back(0);
        PacketReader extra(longer);
        ReadOnlineHeader(extra);
        EXPECT_EQ(ErrorOf([&] { c.check(extra); }), "Unexpected network payload") << c.what;
    }
}

// The writers let these values through unchecked, so it is the reader that must refuse them. Steer
// and throttle run from -127 to 127, which shuts out -128 although a signed byte could hold it. An
// unknown button bit refuses the whole message, and a pickup amount of 0 is as invalid as 100.
TEST_F(OnlineCodec, PayloadValueRefusals) {
    struct Case {
        const char* what;
        PacketWriter message;
        std::function<void(PacketReader&)> read;
        const char* error;
    } cases[] = {
        {"steer -128", WriteControlsMessage({1, 1, -128, 0, 0, 0, 0, 0}),
         [](PacketReader& r) { ReadControlsMessage(r); }, "Invalid controls"},
        {"throttle 128", WriteControlsMessage({1, 1, 0, 128, 0, 0, 0, 0}),
         [](PacketReader& r) { ReadControlsMessage(r); }, "Invalid controls"},
        {"button 0x20", WriteControlsMessage({1, 1, 0, 0, 0x20, 0, 0, 0}),
         [](PacketReader& r) { ReadControlsMessage(r); }, "Invalid controls"},
        {"pickup type 11", WritePickupRequestMessage({1, 11, 1}),
         [](PacketReader& r) { ReadPickupRequestMessage(r); }, "Invalid pickup request"},
        {"pickup amount 0", WritePickupRequestMessage({1, 0, 0}),
         [](PacketReader& r) { ReadPickupRequestMessage(r); }, "Invalid pickup request"},
        {"pickup amount 100", WritePickupRequestMessage({1, 0, 100}),
         [](PacketReader& r) { ReadPickupRequestMessage(r); }, "Invalid pickup request"},
        {"car choice of a missing car", WriteCarChoiceMessage({Entry("Ann", "zeppo", 0), kDigest}),
         [](PacketReader& r) { ReadCarChoiceMessage(r); }, "Missing car: zeppo"},
    };
    for (const Case& c : cases) {
        // A fresh reader for each row, as a refused read leaves its position somewhere inside the
        // payload.
        PacketReader reader(c.message.Bytes());
        ReadOnlineHeader(reader);
        EXPECT_EQ(ErrorOf([&] { c.read(reader); }), c.error) << c.what;
    }
}

TEST_F(OnlineCodec, LargerWritersLayTheirFieldsInOrder) {
    HelloMessage hello{kOnlineGameVersion, Entry("Ann", "plovast", 0), kDigest, 1};
    // The entry is embedded without a length of its own, and its flags 1, 0, 1 are ready and bot
    // set with loaded clear. The last field takes a single byte.
    EXPECT_EQ(WriteHelloMessage(hello).Bytes(),
              Join({{'K', 'T', 'R', 'N', 17, 0, 0, 0, MSG_HELLO}, Text("0.9.4"),
                    Join({U32(0x40000003u), Text("Ann"), Text("plovast"), U32(0), {1, 0, 1}}), Text(kDigest), {1}}));
    EXPECT_EQ(WriteWelcomeMessage({kOnlineGameVersion, 5, 0}).Bytes(),
              Join({{'K', 'T', 'R', 'N', 17, 0, 0, 0, MSG_WELCOME}, Text("0.9.4"), U32(5), {0}}));
    // Only the size is checked: 9 + 4 + 4 + 68 + 4 + 136 = 225, with each digest counted as 68
    // bytes.
    EXPECT_EQ(WriteStartRaceMessage({2, 0x11223344u, kDigest, {kDigest, kDigest}}).Size(),
              9u + 4 + 4 + 68 + 4 + 2 * 68);
    // The two lists go out one after the other with no count of 2 in front of either, so a reader
    // has to know their length some other way. The empty string still takes four bytes for its
    // zero length.
    EXPECT_EQ(WriteNextRoundMessage({4, 3, 1, "", {10, 20}, {"car00", "plovast"}}).Bytes(),
              Join({{'K', 'T', 'R', 'N', 17, 0, 0, 0, MSG_NEXT_ROUND}, U32(4), U32(3), U32(1), Text(""), U32(10),
                    U32(20), Text("car00"), Text("plovast")}));
    // Only the low 32 bits of the first argument count, so 0x1000000FF becomes 0xFF. The product
    // wraps to 0x3C6EF372, and the exclusive or gives 0x3C6EF38D.
    EXPECT_EQ(MakeOnlineRaceSeed(0x1'0000'00FFull, 2), 0xFFu ^ (2u * 0x9E3779B9u));
}

TEST_F(OnlineCodec, StarNoticeSequence) {
    StarNotice notice;
    notice.Reset();
    EXPECT_FALSE(notice.IsActive(0));
    // A notice lasts 3000 from the time it is shown, with the end left out: active at 12999, over
    // at 13000. Had the second call renewed it, it would have run on to 15000.
    notice.Show(1, "First player", 10000);
    notice.Show(1, "Ignored", 12000);   // same holder: neither renewed nor replaced
    EXPECT_TRUE(notice.IsActive(12999));
    EXPECT_FALSE(notice.IsActive(13000));
    EXPECT_EQ(notice.text, "First player");
    // Another holder replaces the text and starts a new span, from 13000 up to but not including
    // 16000.
    notice.Show(0, "Second player", 13000);
    EXPECT_TRUE(notice.IsActive(15999));
    EXPECT_FALSE(notice.IsActive(16000));
    EXPECT_EQ(notice.text, "Second player");
    notice.Reset();
    // Holder -1 has no time limit, so the notice is still active at a huge time. It must also take
    // effect straight after a Reset, which means the reset state cannot be treated as the same
    // holder.
    notice.Show(-1, "", 20000);
    EXPECT_TRUE(notice.IsActive(0xFFFFFFFFFFFFull));
}
