/*
 * Keeps a dataset row in one malloc'd block, so that a row costs a single allocation as long as
 * its values have the types of their columns. TRowShape::Make works out the offsets once for a
 * list of column types; the block does not remember its shape, so calls that take one must get the
 * shape it was built with. Values of the expected type sit in fixed slots, with texts and bytes
 * behind them, and the others wait as QVariants in a TAside list that the block owns. get rebuilds
 * a QVariant from these places, while text and compareNative read the block directly.
 */
#include "data/uRowStorage.h"
#include "core/Money.h"
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

// Block: [size u32][aside pointer][null bits][aside bits][slots][texts and bytes, each even-sized]
namespace {

// The aside pointer takes bytes 4 to 11, which leaves room for eight bytes before the null bits.
constexpr quint32 SizeAt = 0, AsidePtrAt = 4, NullBitsAt = 12;
// A text's length word carries the Latin-1 flag in its top bit, so lengths are limited to the
// lower 31 bits.
constexpr quint32 LengthMask = 0x7fffffffu, Latin1Flag = 0x80000000u;

// These types are copied as raw bytes. A type added here must be trivially copyable and no larger
// than 8 bytes, because get reads it through an 8-byte buffer.
bool plainType(int id) {
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Bool:
    case QMetaType::QDate: case QMetaType::QTime:
        return true;
    default:
        return id == qMetaTypeId<Money>();
    }
}

inline bool nullValue(const QVariant& v) { return !v.isValid() || v.isNull(); }

// memcpy instead of a pointer cast, because offsets in the block need not suit the type's
// alignment: the aside pointer sits at 4.
template <class T> inline T load(const char* p) { T t; std::memcpy(static_cast<void*>(&t), p, sizeof t); return t; }
template <class T> inline void store(char* p, const T& t) { std::memcpy(p, static_cast<const void*>(&t), sizeof t); }

// Latin-1 keeps a text at one byte a character; the micro sign stays UTF-16 because it folds
// out of Latin-1 when compared without case.
bool fitsLatin1(QStringView s) {
    // Without an early exit: texts are short, and the loop vectorises.
    const char16_t* p = s.utf16();
    unsigned bad = 0;
    for (qsizetype i = 0; i < s.size(); ++i) bad |= unsigned(p[i] >= 256) | unsigned(p[i] == 0xb5);
    return bad == 0;
}

// What a value of the column needs in the variable part; -1 when it is not stored natively.
qsizetype varBytes(const TRowShape::Column& col, const QVariant& v) {
    if (col.Store == TRowShape::Kind::Text) {
        if (v.typeId() != QMetaType::QString) return -1;
        const QString& s = *static_cast<const QString*>(v.constData());
        // The block cannot tell a null string from an empty one, so a null QString is left to the
        // aside list, which keeps it as it is.
        if (s.isNull() || s.size() > qsizetype(LengthMask)) return -1;
        const qsizetype n = fitsLatin1(s) ? s.size() : s.size() * 2;
        // Rounds up to an even size so that the next text starts on an even offset: "abc" needs 3
        // bytes as Latin-1 and takes 4.
        return (n + 1) & ~qsizetype(1);
    }
    if (col.Store == TRowShape::Kind::Bytes) {
        if (v.typeId() != QMetaType::QByteArray) return -1;
        const QByteArray& b = *static_cast<const QByteArray*>(v.constData());
        if (b.isNull() || b.size() > qsizetype(LengthMask)) return -1;
        return (b.size() + 1) & ~qsizetype(1);
    }
    return -1;
}

// Tells whether the slot can give the value back unchanged. The type must match exactly: a
// LongLong in an Int column goes aside and so comes back as a LongLong.
bool nativeFixed(const TRowShape::Column& col, const QVariant& v) {
    switch (col.Store) {
    case TRowShape::Kind::Plain: return v.metaType().id() == col.TypeId;
    case TRowShape::Kind::DateTime: {
        if (v.typeId() != QMetaType::QDateTime) return false;
        const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
        // The slot holds only a date and a time, and get rebuilds them as local time; a UTC value
        // would lose its time spec.
        return dt.isValid() && dt.timeSpec() == Qt::LocalTime;
    }
    default: return false;
    }
}

// Call it only after nativeFixed has returned true, since it reads the variant's memory as the
// column's type without checking.
void writeFixed(char* slot, const TRowShape::Column& col, const QVariant& v) {
    if (col.Store == TRowShape::Kind::Plain) {
        std::memcpy(slot, v.constData(), col.Size);
    } else {
        const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
        store(slot, dt.date());
        store(slot + sizeof(QDate), dt.time());
    }
}

qint64 integral(int typeId, const char* p) {
    switch (typeId) {
    case QMetaType::Int: return load<int>(p);
    case QMetaType::UInt: return load<uint>(p);
    case QMetaType::LongLong: return load<qlonglong>(p);
    case QMetaType::ULongLong: return static_cast<qlonglong>(load<qulonglong>(p));
    case QMetaType::Short: return load<short>(p);
    case QMetaType::UShort: return load<ushort>(p);
    case QMetaType::Char: return load<char>(p);
    case QMetaType::SChar: return load<signed char>(p);
    case QMetaType::UChar: return load<uchar>(p);
    case QMetaType::Bool: return load<bool>(p) ? 1 : 0;
    // A type added to integralType needs a case above as well; otherwise its values would load as
    // 0 and compare as equal.
    default: return 0;
    }
}

bool integralType(int typeId) {
    switch (typeId) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

template <class T> int threeWay(const T& x, const T& y) { return x < y ? -1 : (y < x ? 1 : 0); }

}  // namespace

// Pairs of column and value, with at most one entry per column. A column's aside bit says whether
// to look here.
struct TRowBlock::TAside {
    std::vector<std::pair<int, QVariant>> Values;
};

TRowShape TRowShape::Make(const std::vector<int>& typeIds) {
    TRowShape shape;
    TRowShape* l = &shape;
    // One bit per column, rounded up to whole bytes: 9 columns need (9 + 7) / 8 = 2 bytes per
    // bitmap, so AsideBits is 14 and the first slot starts at 16.
    const quint32 bitmap = static_cast<quint32>((typeIds.size() + 7) / 8);
    l->AsideBits = NullBitsAt + bitmap;
    quint32 at = l->AsideBits + bitmap;
    for (int id : typeIds) {
        Column c;
        c.TypeId = id;
        if (plainType(id)) { c.Store = Kind::Plain; c.Size = static_cast<quint32>(QMetaType(id).sizeOf()); }
        else if (id == QMetaType::QDateTime) { c.Store = Kind::DateTime; c.Size = sizeof(QDate) + sizeof(QTime); }
        else if (id == QMetaType::QString) { c.Store = Kind::Text; c.Size = 8; }
        else if (id == QMetaType::QByteArray) { c.Store = Kind::Bytes; c.Size = 8; }
        c.Offset = at;
        at += c.Size;
        l->Columns.push_back(c);
    }
    l->FixedSize = (at + 1) & ~1u;  // texts start on an even offset
    return shape;
}

int TTextRef::compare(const TTextRef& o, Qt::CaseSensitivity cs) const {
    const auto latin = [](const TTextRef& t) { return QLatin1String(static_cast<const char*>(t.Data), t.Length); };
    const auto utf16 = [](const TTextRef& t) { return QStringView(static_cast<const char16_t*>(t.Data), t.Length); };
    if (Latin1 && o.Latin1) return latin(*this).compare(latin(o), cs);
    // Compares from the UTF-16 side and turns the sign round, because the operands are swapped.
    if (Latin1) return -utf16(o).compare(latin(*this), cs);
    if (o.Latin1) return utf16(*this).compare(latin(o), cs);
    return utf16(*this).compare(utf16(o), cs);
}

TRowBlock::TRowBlock(const TRowShape& layout) {
    const quint32 size = layout.FixedSize;
    FBlock = static_cast<char*>(std::malloc(size));
    if (!FBlock) throw std::bad_alloc();
    std::memset(FBlock, 0, size);
    store(FBlock + SizeAt, size);
    // Marks the columns as null. The length stops at AsideBits, so the aside bits stay 0 and match
    // the empty aside pointer.
    std::memset(FBlock + NullBitsAt, 0xff, layout.AsideBits - NullBitsAt);
}

// Works in two passes: the first measures what each value needs, the second fills a block
// allocated once at the exact size. values must hold one entry per column of the layout.
TRowBlock::TRowBlock(const TRowShape& layout, const QVariant* values) {
    const int n = layout.ColumnCount();
    // Per column, from one look at the value: Null, Fixed (a slot or aside), or the bytes of its
    // text or byte array in the variable part, with Latin1Flag for a text stored as Latin-1.
    constexpr qint64 Null = -2, Fixed = -1, Latin1Need = qint64(1) << 40;
    // Rows of up to 64 columns keep the table of needs on the stack and spare a heap allocation.
    // Latin1Need, bit 40, lies above the largest possible size, about 2^32 bytes, so flag and size
    // share one number.
    constexpr int OnStack = 64;
    qint64 onStack[OnStack];
    std::vector<qint64> onHeap;
    qint64* need = onStack;
    if (n > OnStack) {
        onHeap.resize(static_cast<size_t>(n));
        need = onHeap.data();
    }
    qsizetype var = 0;
    for (int c = 0; c < n; ++c) {
        const QVariant& v = values[c];
        if (nullValue(v)) { need[c] = Null; continue; }
        const TRowShape::Column& col = layout.Columns[static_cast<size_t>(c)];
        // Preset for what the branches below do not claim. A null QString or an oversized text
        // leaves by continue with this mark and ends up aside.
        need[c] = Fixed;
        if (col.Store == TRowShape::Kind::Text && v.typeId() == QMetaType::QString) {
            const QString& s = *static_cast<const QString*>(v.constData());
            if (s.isNull() || s.size() > qsizetype(LengthMask)) continue;
            const bool latin1 = fitsLatin1(s);
            const qsizetype b = ((latin1 ? s.size() : s.size() * 2) + 1) & ~qsizetype(1);
            need[c] = b | (latin1 ? Latin1Need : 0);
            var += b;
        } else if (col.Store == TRowShape::Kind::Bytes && v.typeId() == QMetaType::QByteArray) {
            const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
            if (bytes.isNull() || bytes.size() > qsizetype(LengthMask)) continue;
            need[c] = (bytes.size() + 1) & ~qsizetype(1);
            var += need[c];
        }
    }
    const quint32 size = layout.FixedSize + static_cast<quint32>(var);
    FBlock = static_cast<char*>(std::malloc(size));
    if (!FBlock) throw std::bad_alloc();
    // Clears the bitmaps and the aside pointer, which the second pass relies on when it sets
    // single bits and tests for a list.
    std::memset(FBlock, 0, layout.FixedSize);
    store(FBlock + SizeAt, size);
    quint32 at = layout.FixedSize;
    for (int c = 0; c < n; ++c) {
        const QVariant& v = values[c];
        const TRowShape::Column& col = layout.Columns[static_cast<size_t>(c)];
        if (need[c] == Null) {
            FBlock[NullBitsAt + c / 8] |= char(1 << (c % 8));
            continue;
        }
        char* slot = FBlock + col.Offset;
        if (need[c] == Fixed) {
            if (nativeFixed(col, v)) {
                writeFixed(slot, col, v);
                continue;
            }
            // The list is made for the first value that needs it; a row without one keeps a null
            // pointer.
            TAside* a = aside();
            if (!a) {
                a = new TAside;
                store(FBlock + AsidePtrAt, a);
            }
            a->Values.emplace_back(c, v);
            FBlock[layout.AsideBits + c / 8] |= char(1 << (c % 8));
            continue;
        }
        const qsizetype b = need[c] & ~Latin1Need;
        quint32 length = 0;
        if (col.Store == TRowShape::Kind::Text) {
            const QString& s = *static_cast<const QString*>(v.constData());
            length = static_cast<quint32>(s.size());
            if (need[c] & Latin1Need) {
                char* out = FBlock + at;
                const ushort* in = s.utf16();
                // Narrowing to one byte loses nothing, since fitsLatin1 has ruled out units of 256
                // and above.
                for (qsizetype k = 0; k < s.size(); ++k) out[k] = static_cast<char>(in[k]);
                length |= Latin1Flag;
            } else {
                std::memcpy(FBlock + at, s.utf16(), static_cast<size_t>(s.size()) * 2);
            }
        } else {
            const QByteArray& bytes = *static_cast<const QByteArray*>(v.constData());
            length = static_cast<quint32>(bytes.size());
            std::memcpy(FBlock + at, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        // The slot stores an offset from the start of the block, not an address, so it stays right
        // when the block is copied elsewhere.
        store(slot, at);
        store(slot + 4, length);
        at += static_cast<quint32>(b);
    }
}

TRowBlock::TRowBlock(const TRowBlock& o) {
    if (!o.FBlock) return;
    const quint32 size = load<quint32>(o.FBlock + SizeAt);
    FBlock = static_cast<char*>(std::malloc(size));
    if (!FBlock) throw std::bad_alloc();
    std::memcpy(FBlock, o.FBlock, size);
    // The memcpy also copied the other row's list pointer. Without a list of its own, this row and
    // the source would both delete the same one.
    if (const TAside* a = o.aside()) store(FBlock + AsidePtrAt, new TAside(*a));
}

TRowBlock& TRowBlock::operator=(const TRowBlock& o) {
    // The copy is finished before the move replaces the old block, so a failed allocation leaves
    // this row as it was.
    if (this != &o) *this = TRowBlock(o);
    return *this;
}

TRowBlock& TRowBlock::operator=(TRowBlock&& o) noexcept {
    // Without this test, a move onto itself would free the block and then keep the freed pointer.
    if (this != &o) {
        release();
        FBlock = o.FBlock;
        o.FBlock = nullptr;
    }
    return *this;
}

void TRowBlock::release() {
    if (!FBlock) return;
    // The list goes first, because its pointer is stored inside the block that is freed next.
    delete aside();
    std::free(FBlock);
    FBlock = nullptr;
}

TRowBlock::TAside* TRowBlock::aside() const { return FBlock ? load<TAside*>(FBlock + AsidePtrAt) : nullptr; }

// base is NullBitsAt or the shape's AsideBits. Column 10 is found in byte 1 under mask 4. The
// block must exist.
bool TRowBlock::bit(quint32 base, int column) const { return FBlock[base + column / 8] & (1 << (column % 8)); }

bool TRowBlock::isNull(int column) const { return !FBlock || bit(NullBitsAt, column); }

QVariant TRowBlock::get(const TRowShape& layout, int column) const {
    if (!FBlock || bit(NullBitsAt, column)) return QVariant();
    // Must come before the slot is read: after a set that went aside, the slot may still hold the
    // bytes of an earlier value.
    if (bit(layout.AsideBits, column)) {
        for (const auto& [c, v] : aside()->Values)
            if (c == column) return v;
        return QVariant();
    }
    const TRowShape::Column& col = layout.Columns[static_cast<size_t>(column)];
    const char* slot = FBlock + col.Offset;
    switch (col.Store) {
    case TRowShape::Kind::Plain: {
        // The slot may be unaligned, so the bytes pass through an aligned buffer before QVariant
        // reads them as a typed object.
        alignas(8) char buf[8];
        std::memcpy(buf, slot, col.Size);
        return QVariant(QMetaType(col.TypeId), buf);
    }
    case TRowShape::Kind::DateTime:
        return QDateTime(load<QDate>(slot), load<QTime>(slot + sizeof(QDate)));
    case TRowShape::Kind::Text: {
        const quint32 at = load<quint32>(slot), length = load<quint32>(slot + 4);
        if (length & Latin1Flag) return QString::fromLatin1(FBlock + at, qsizetype(length & LengthMask));
        return QString(reinterpret_cast<const QChar*>(FBlock + at), qsizetype(length));
    }
    case TRowShape::Kind::Bytes:
        return QByteArray(FBlock + load<quint32>(slot), qsizetype(load<quint32>(slot + 4)));
    case TRowShape::Kind::Boxed:
        break;
    }
    return QVariant();
}

// Lends the text without copying it: out points into the block and is valid only until the row is
// changed or destroyed. On false, for a null or a value kept aside, out is left untouched and the
// caller has to use get.
bool TRowBlock::text(const TRowShape& layout, int column, TTextRef& out) const {
    const TRowShape::Column& col = layout.Columns[static_cast<size_t>(column)];
    if (!FBlock || col.Store != TRowShape::Kind::Text || bit(NullBitsAt, column) || bit(layout.AsideBits, column))
        return false;
    const char* slot = FBlock + col.Offset;
    const quint32 length = load<quint32>(slot + 4);
    out.Data = FBlock + load<quint32>(slot);
    out.Length = qsizetype(length & LengthMask);
    out.Latin1 = (length & Latin1Flag) != 0;
    return true;
}

void TRowBlock::set(const TRowShape& layout, int column, const QVariant& v) {
    const TRowShape::Column& col = layout.Columns[static_cast<size_t>(column)];
    const bool varNow = col.Store == TRowShape::Kind::Text || col.Store == TRowShape::Kind::Bytes;
    // Setting a text to null does not come this way: only its null bit is set further down, and
    // the old characters stay in the block until the row is next laid out.
    if (varNow && !nullValue(v) && varBytes(col, v) >= 0) {
        // A text changes the block's size: lay the row out again.
        std::vector<QVariant> all = toVector(layout);
        all[static_cast<size_t>(column)] = v;
        *this = TRowBlock(layout, all.data());
        return;
    }
    if (!FBlock) *this = TRowBlock(layout);
    // Drops the column's earlier aside entry, so that a second one is never added and get cannot
    // find an outdated value.
    if (bit(layout.AsideBits, column)) {
        auto& list = aside()->Values;
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.first == column; }), list.end());
        FBlock[layout.AsideBits + column / 8] &= char(~(1 << (column % 8)));
    }
    if (nullValue(v)) {
        FBlock[NullBitsAt + column / 8] |= char(1 << (column % 8));
        return;
    }
    FBlock[NullBitsAt + column / 8] &= char(~(1 << (column % 8)));
    if (nativeFixed(col, v)) {
        writeFixed(FBlock + col.Offset, col, v);
        return;
    }
    // Reached when the value has another type than the column stores, for instance a number in a
    // text column.
    TAside* a = aside();
    if (!a) {
        a = new TAside;
        store(FBlock + AsidePtrAt, a);
    }
    a->Values.emplace_back(column, v);
    FBlock[layout.AsideBits + column / 8] |= char(1 << (column % 8));
}

std::vector<QVariant> TRowBlock::toVector(const TRowShape& layout) const {
    std::vector<QVariant> out(static_cast<size_t>(layout.ColumnCount()));
    for (int c = 0; c < layout.ColumnCount(); ++c) out[static_cast<size_t>(c)] = get(layout, c);
    return out;
}

// Returns true when the block could decide and result is set; false leaves the comparison to the
// caller. Nulls sort first, as in compareValues, so both ways give one order.
bool TRowBlock::compareNative(const TRowShape& layout, const TRowBlock& a, const TRowBlock& b, int column,
                               TFieldType type, Qt::CaseSensitivity cs, int& result) {
    if (!a.FBlock || !b.FBlock) return false;
    const bool an = a.bit(NullBitsAt, column), bn = b.bit(NullBitsAt, column);
    if (an || bn) {
        result = an == bn ? 0 : (an ? -1 : 1);
        return true;
    }
    if (a.bit(layout.AsideBits, column) || b.bit(layout.AsideBits, column)) return false;
    const TRowShape::Column& col = layout.Columns[static_cast<size_t>(column)];
    const char* x = a.FBlock + col.Offset;
    const char* y = b.FBlock + col.Offset;
    // The field type chooses the comparison, but the column must also be stored in the matching
    // type. A Float field over an Int column returns false and is compared as QVariants.
    switch (type) {
    case TFieldType::String:
    case TFieldType::Memo: {
        TTextRef s, t;
        if (!a.text(layout, column, s) || !b.text(layout, column, t)) return false;
        result = s.compare(t, cs);
        return true;
    }
    case TFieldType::Money:
        if (col.Store != TRowShape::Kind::Plain || col.TypeId != qMetaTypeId<Money>()) return false;
        result = threeWay(load<Money>(x), load<Money>(y));
        return true;
    case TFieldType::Float:
        if (col.Store != TRowShape::Kind::Plain || col.TypeId != QMetaType::Double) return false;
        result = threeWay(load<double>(x), load<double>(y));
        return true;
    case TFieldType::Date:
        if (col.Store != TRowShape::Kind::Plain || col.TypeId != QMetaType::QDate) return false;
        result = threeWay(load<QDate>(x), load<QDate>(y));
        return true;
    case TFieldType::Time:
        if (col.Store != TRowShape::Kind::Plain || col.TypeId != QMetaType::QTime) return false;
        result = threeWay(load<QTime>(x), load<QTime>(y));
        return true;
    case TFieldType::DateTime:
    case TFieldType::Blob:
        return false;
    default:
        if (col.Store != TRowShape::Kind::Plain || !integralType(col.TypeId)) return false;
        result = threeWay(integral(col.TypeId, x), integral(col.TypeId, y));
        return true;
    }
}

qsizetype TRowBlock::bytesUsed() const {
    if (!FBlock) return 0;
    qsizetype n = load<quint32>(FBlock + SizeAt);
    if (const TAside* a = aside()) {
        // Counts the list's capacity rather than its size, because reserved entries take memory
        // too. The loop then adds the buffers of texts and byte arrays; values of other types
        // count only as their entry.
        n += static_cast<qsizetype>(sizeof(TAside) + a->Values.capacity() * sizeof(a->Values[0]));
        for (const auto& [c, v] : a->Values) {
            if (v.typeId() == QMetaType::QString) n += 32 + static_cast<const QString*>(v.constData())->capacity() * 2;
            else if (v.typeId() == QMetaType::QByteArray) n += 32 + static_cast<const QByteArray*>(v.constData())->capacity();
        }
    }
    return n;
}
