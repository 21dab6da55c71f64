#pragma once
// Turns to decode a photo: at most EncodedPhoto::kMaxDecodesAtOnce decodes run at once in the
// process, and their estimated bytes together stay within EncodedPhoto::kDecodeBudget (a
// decode alone always gets its turn). A decode waits in the constructor for its turn and gives
// it back in the destructor.
//
// Thread safety: any thread; the state is shared by the whole process.
#include <QtGlobal>

namespace velm {

class DecodeTurn {
public:
    // Waits until bytes fit beside the decodes running; alone: until no other decode runs
    // (a decode that needs more than its own share of the budget).
    explicit DecodeTurn(qint64 bytes, bool alone = false);
    ~DecodeTurn();
    DecodeTurn(const DecodeTurn &) = delete;
    DecodeTurn &operator=(const DecodeTurn &) = delete;

    // Decodes holding a turn now, and the most that held one at once since the last reset.
    static int running();
    // Decodes waiting for their turn now.
    static int waiting();
    static int mostAtOnce();
    static void resetMostAtOnce();
    // Called on the decoding thread each time a turn is taken, before the decode (null: none).
    // For tests that hold decodes in their turns to see how many run together.
    using Hook = void (*)();
    static void setTakenHook(Hook hook);

private:
    qint64 m_bytes;
};

} // namespace velm
