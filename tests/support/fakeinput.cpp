/*
 * Presses and releases one key by speaking raw Wayland over a local socket. fakeInputKey makes two
 * round trips, each ended by a sync whose callback untilDone waits for. The first lists the
 * registry to find the numeric name of the fake-input global; the second binds it, authenticates
 * and sends the key. Message builds the requests, while readU32 and readString take the events
 * apart, both in the machine's own byte order as Wayland uses it.
 */
#include "fakeinput.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalSocket>

#include <cstring>

namespace {
// Object ids this client gives out, in the order it creates them.
enum : quint32 { display = 1, registry = 2, firstSync = 3, fakeInput = 4, secondSync = 5 };

// The requests' opcodes, from their order in each interface.
enum : quint16 {
    displaySync = 0,
    displayGetRegistry = 1,
    registryBind = 0,
    fakeInputAuthenticate = 0,
    fakeInputKeyboardKey = 10 // since version 4
};
const quint32 fakeInputVersion = 4;
const quint32 pressed = 1;
const quint32 released = 0;

class Message
{
public:
    Message &u32(quint32 value)
    {
        args.append(reinterpret_cast<const char *>(&value), sizeof value);
        return *this;
    }
    // A string: its length with the terminating NUL, then it, padded to 32 bits.
    Message &string(const QByteArray &text)
    {
        // "Velloran's tests" has 16 characters, so the length says 17, and three more zero bytes
        // after the NUL bring the text to 20.
        u32(quint32(text.size() + 1));
        args.append(text).append('\0');
        while (args.size() % 4)
            args.append('\0');
        return *this;
    }
    QByteArray to(quint32 object, quint16 opcode) const
    {
        Message whole;
        // The second header word holds the whole size, header included, above the opcode: a sync
        // carries one 4-byte id, so 12 << 16 | 0.
        whole.u32(object).u32(quint32(8 + args.size()) << 16 | opcode);
        return whole.args + args;
    }

private:
    QByteArray args;
};

quint32 readU32(const QByteArray &data, int offset)
{
    quint32 value = 0;
    // Reading past the end gives 0 instead of touching memory outside the event.
    if (offset + 4 <= data.size())
        std::memcpy(&value, data.constData() + offset, sizeof value);
    return value;
}

QByteArray readString(const QByteArray &data, int offset)
{
    const quint32 length = readU32(data, offset);
    // The length on the wire counts the NUL, which is dropped here.
    return length ? data.mid(offset + 4, int(length) - 1) : QByteArray();
}

// Reads events until the callback with this id is done. Registry globals go
// to globalName when they announce the fake-input interface.
bool untilDone(QLocalSocket &socket, quint32 callback, quint32 *globalName, QString *error)
{
    QByteArray pending;
    // One limit of ten seconds for the whole wait; arriving events do not extend it.
    const QDeadlineTimer deadline(10000);
    for (;;) {
        while (pending.size() >= 8) {
            const quint32 object = readU32(pending, 0);
            const quint32 sizeAndOpcode = readU32(pending, 4);
            const int size = int(sizeAndOpcode >> 16);
            const quint16 opcode = sizeAndOpcode & 0xffff;
            // A read may end in the middle of an event: with 12 of 20 bytes here, the rest is
            // awaited first.
            if (size < 8 || pending.size() < size)
                break;
            const QByteArray event = pending.left(size);
            pending.remove(0, size);
            // Event 0 of the display is a protocol error: object id at byte 8, code at 12, message
            // at 16.
            if (object == display && opcode == 0) {
                *error = QStringLiteral("the compositor refused a request: ")
                    + QString::fromUtf8(readString(event, 16));
                return false;
            }
            if (object == registry && opcode == 0 && globalName
                && readString(event, 12) == "org_kde_kwin_fake_input")
                *globalName = readU32(event, 8);
            if (object == callback && opcode == 0)
                return true;
        }
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
            *error = QStringLiteral("the compositor did not answer");
            return false;
        }
        pending += socket.readAll();
    }
}

bool send(QLocalSocket &socket, const QByteArray &message)
{
    return socket.write(message) == message.size() && socket.waitForBytesWritten(5000);
}
} // namespace

bool fakeInputKey(const QString &socketPath, quint32 code, QString *error)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5000)) {
        *error = QStringLiteral("cannot connect: ") + socket.errorString();
        return false;
    }
    quint32 globalName = 0;
    // The compositor handles requests in order, so the globals it announces come before this
    // sync's callback is done.
    const QByteArray listing
        = Message().u32(registry).to(display, displayGetRegistry) + Message().u32(firstSync).to(display, displaySync);
    if (!send(socket, listing) || !untilDone(socket, firstSync, &globalName, error))
        return false;
    if (!globalName) {
        *error = QStringLiteral("the compositor offers no org_kde_kwin_fake_input");
        return false;
    }
    // Sent in one go, in this order: the bind creates the object that the later requests name.
    const QByteArray requests = Message()
                                    .u32(globalName)
                                    .string("org_kde_kwin_fake_input")
                                    .u32(fakeInputVersion)
                                    .u32(fakeInput)
                                    .to(registry, registryBind)
        + Message().string("Velloran's tests").string("end the saver under test").to(fakeInput, fakeInputAuthenticate)
        + Message().u32(code).u32(pressed).to(fakeInput, fakeInputKeyboardKey)
        + Message().u32(code).u32(released).to(fakeInput, fakeInputKeyboardKey)
        + Message().u32(secondSync).to(display, displaySync);
    // A refused request shows up as a display error ahead of the callback, so success here means
    // that none was reported.
    return send(socket, requests) && untilDone(socket, secondSync, nullptr, error);
}
