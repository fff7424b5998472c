// Builds D-Bus replies from fuzz input, for the targets that read what the desktop
// portal and mutter answer. Each value is written with QtDBus's marshaller into a
// libdbus message and read back by the code under test through QtDBus's
// demarshaller, as a reply from another process would be: a value of the wrong
// type reaches the code as the same QVariant or QDBusArgument a peer sending that
// type would give. The input is read front to back, one choice at a time, so that
// seeds can be written by hand (tests/fuzz/make-reply-seeds.py); past its end
// every choice reads as 0.
#pragma once

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    // A choice among count kinds.
    unsigned Pick(unsigned count) { return Byte() % count; }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t{Byte()} << (8 * i); // little-endian
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    double Double() {
        std::uint64_t bits = U32();
        bits |= std::uint64_t{U32()} << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A short text: its length, then its bytes.
    QString Text() {
        const unsigned length = Pick(32);
        QByteArray bytes;
        for (unsigned i = 0; i < length; ++i)
            bytes.append(static_cast<char>(Byte()));
        return QString::fromLatin1(bytes);
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// A structure of two integers, (ii), which arrays of such need as a type.
struct IntPair {
    int first = 0;
    int second = 0;
};

inline QDBusArgument& operator<<(QDBusArgument& out, const IntPair& pair) {
    out.beginStructure();
    out << pair.first << pair.second;
    out.endStructure();
    return out;
}

inline const QDBusArgument& operator>>(const QDBusArgument& in, IntPair& pair) {
    in.beginStructure();
    in >> pair.first >> pair.second;
    in.endStructure();
    return in;
}

// A value of a type registered with qDBusRegisterMetaType, which QtDBus writes
// into the message with its operator<< as the message is written. (Put into a
// QDBusArgument first, it would be written into a message of its own and then
// copied over: the same bytes, at twice the work.)
template <typename T>
QVariant Wrapped(const T& value) {
    return QVariant::fromValue(value);
}

// A value of some type that is not a structure of integers: what a peer might
// send in the place of any part. Basic types come out as plain QVariants, as
// QtDBus demarshals them; containers as QDBusArguments.
inline QVariant OtherValue(Input& in) {
    switch (in.Pick(10)) {
    case 0: return QVariant::fromValue(in.U32());
    case 1: return QVariant::fromValue(in.I32());
    case 2: return in.Text();
    case 3: return in.Double();
    case 4: return bool(in.Byte() & 1);
    case 5: return QVariant::fromValue(QList<int>{in.I32(), in.I32()}); // ai
    case 6: return QVariant::fromValue(QVariantMap{{in.Text(), in.U32()}}); // a{sv}
    case 7: return Wrapped(QList<IntPair>{{in.I32(), in.I32()}});           // a(ii)
    case 8: return QVariant::fromValue(static_cast<qlonglong>(in.U32()) << 20); // x
    default: return QVariant::fromValue(static_cast<uchar>(in.Byte())); // y
    }
}

// A structure of the wrong shape: too short, too long, or of other types.
inline QVariant OtherStructure(Input& in) {
    QDBusArgument argument;
    argument.beginStructure();
    switch (in.Pick(5)) {
    case 0: argument << in.I32(); break;                       // (i)
    case 1: argument << in.I32() << in.I32() << in.I32(); break; // (iii)
    case 2: argument << in.Double() << in.Double(); break;       // (dd)
    case 3: argument << in.Text() << in.I32(); break;            // (si)
    default: argument << in.U32() << in.U32(); break;            // (uu)
    }
    argument.endStructure();
    return QVariant::fromValue(argument);
}

inline void Fail(const char* what) {
    std::fprintf(stderr, "reply fuzz: %s\n", what);
    std::abort();
}

} // namespace fuzz

Q_DECLARE_METATYPE(fuzz::IntPair)
