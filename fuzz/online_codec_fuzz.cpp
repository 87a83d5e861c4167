// libFuzzer target for the online message reader. The input is one message
// as a peer would send it: the header, then the payload of its kind. Whatever
// a reader accepts must be written back to the same bytes; every refusal
// carries one of the reader's messages.
//
// Roster entries name cars of a catalogue of three ("car00", "Quillet",
// "plovast").
//
//   build/fuzz/fuzz/online_codec_fuzz -max_len=4096 corpus/
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "online/packet_codec.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool IsReaderMessage(std::string_view message) {
    return message == "Truncated network packet" || message == "Invalid network string" ||
           message == "Invalid network text" || message == "Unexpected network payload" ||
           message == "Incompatible Kestrune protocol" || message == "Invalid skin" ||
           message == "Invalid controls" || message == "Invalid pickup request" ||
           message.rfind("Missing car: ", 0) == 0 || message.rfind("Invalid network number at byte ", 0) == 0;
}

bool Printable(const std::string& text, size_t limit) {
    if (text.size() > limit) return false;
    for (char c : text)
        if (uint8_t(c) < 32 || uint8_t(c) > 126) return false;
    return true;
}

// Reads the payload of the kind and returns the message written again; an
// empty vector for a kind without a reader here.
std::vector<uint8_t> ReadAndRewrite(uint8_t kind, PacketReader& reader) {
    switch (kind) {
    case MSG_READY: {
        const bool ready = ReadReadyMessage(reader);
        return WriteReadyMessage(ready).Bytes();
    }
    case MSG_LOADED: {
        const RaceDigestMessage message = ReadLoadedMessage(reader);
        Check(Printable(message.trackDigest, kDigestLength));
        return WriteLoadedMessage(message).Bytes();
    }
    case MSG_RACE_RUNNING: return WriteRaceRunningMessage(ReadRaceRunningMessage(reader)).Bytes();
    case MSG_CONTROLS: {
        const ControlsMessage message = ReadControlsMessage(reader);
        Check(message.steer >= -127 && message.steer <= 127 && message.throttle >= -127 && message.throttle <= 127);
        Check((message.buttons & ~kControlButtonMask) == 0);
        return WriteControlsMessage(message).Bytes();
    }
    case MSG_END_RACE: ReadEndRaceMessage(reader); return WriteEndRaceMessage().Bytes();
    case MSG_CAR_CHOICE: {
        const CarChoiceMessage message = ReadCarChoiceMessage(reader);
        Check(Printable(message.entry.name, kRosterNameLimit));
        Check(Printable(message.entry.carFolder, kRosterCarFolderLimit));
        Check(message.entry.skin <= kRosterSkinLimit);
        return WriteCarChoiceMessage(message).Bytes();
    }
    case MSG_LEAVE_RACE: {
        const bool hostForm = reader.Length() == 17;
        return WriteLeaveRaceMessage(ReadLeaveRaceMessage(reader, hostForm)).Bytes();
    }
    case MSG_PICKUP_REQUEST: {
        const PickupRequestMessage message = ReadPickupRequestMessage(reader);
        Check(message.pickupType <= kPickupTypeMax && message.amount >= 1 && message.amount <= kPickupAmountMax);
        return WritePickupRequestMessage(message).Bytes();
    }
    case MSG_CONTINUE_CHAMPIONSHIP:
        return WriteContinueChampionshipMessage(ReadContinueChampionshipMessage(reader)).Bytes();
    default: {
        // The other kinds: the field readers on what follows the header.
        while (reader.Position() < reader.Length()) {
            const uint8_t field = reader.ReadU8() % 4;
            if (field == 0) reader.ReadF32();
            if (field == 1) reader.ReadString(64);
            if (field == 2) ReadRosterEntry(reader);
            if (field == 3) reader.ReadU32();
        }
        return {};
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gCarCatalogue = {"D:\\cars\\car00\\parameters.txt", "cars\\Quillet\\parameters.txt", "cars/plovast/parameters.txt"};
    gCarCount = int32_t(gCarCatalogue.size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PacketReader reader(data, size);
    try {
        const uint8_t kind = ReadOnlineHeader(reader);
        const std::vector<uint8_t> written = ReadAndRewrite(kind, reader);
        Check(reader.Position() <= reader.Length());
        if (!written.empty()) {
            // Booleans read as non-zero come back as 1; everything else is exact.
            Check(written.size() == size);
            for (size_t i = 0; i < size; i++)
                Check(written[i] == data[i] || (data[i] != 0 && written[i] == 1));
        }
    } catch (const std::runtime_error& error) {
        Check(IsReaderMessage(error.what()));
    }
    return 0;
}
