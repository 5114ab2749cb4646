#pragma once
// One row of a client dataset in a single heap block: a null bitmap, a fixed-size slot per column
// (integers, money, doubles and dates as their bytes), and the texts and byte arrays after the
// slots, Latin-1 where they allow it. A QVariant is made only when a value is read. A value that
// does not fit its column's storage (another type, a null text) is kept aside as a QVariant.
#include "data/uClientDataSet.h"
#include <QString>
#include <QVariant>
#include <vector>

struct TRowShape {
    enum class Kind : quint8 {
        Plain,     // trivially copyable value of TypeId, its bytes in the slot
        DateTime,  // local date and time: the QDate and QTime bytes
        Text,      // QString: offset and length of its characters
        Bytes,     // QByteArray: offset and length
        Boxed      // no slot: every value kept aside
    };
    struct Column {
        Kind Store = Kind::Boxed;
        int TypeId = QMetaType::UnknownType;
        quint32 Offset = 0;  // of the slot in the block
        quint32 Size = 0;
    };
    std::vector<Column> Columns;
    quint32 AsideBits = 0;  // offset of the bitmap of values kept aside (the null bitmap precedes it)
    quint32 FixedSize = 0;  // header, bitmaps and slots

    // One column per type id (QMetaType::UnknownType: nothing stored natively).
    static TRowShape Make(const std::vector<int>& typeIds);
    int ColumnCount() const { return static_cast<int>(Columns.size()); }
};

// Text stored in a row: Latin-1 or UTF-16, without a copy.
struct TTextRef {
    const void* Data = nullptr;
    qsizetype Length = 0;
    bool Latin1 = false;
    int compare(const TTextRef& o, Qt::CaseSensitivity cs) const;
};

class TRowBlock {
public:
    TRowBlock() = default;
    // values: one per column of the layout.
    TRowBlock(const TRowShape& layout, const QVariant* values);
    explicit TRowBlock(const TRowShape& layout);  // every value null
    TRowBlock(const TRowBlock& o);
    TRowBlock(TRowBlock&& o) noexcept : FBlock(o.FBlock) { o.FBlock = nullptr; }
    TRowBlock& operator=(const TRowBlock& o);
    TRowBlock& operator=(TRowBlock&& o) noexcept;
    ~TRowBlock() { release(); }

    QVariant get(const TRowShape& layout, int column) const;
    void set(const TRowShape& layout, int column, const QVariant& v);
    bool isNull(int column) const;
    std::vector<QVariant> toVector(const TRowShape& layout) const;
    // The text of a column stored natively; false for a null, a value kept aside, or no text column.
    bool text(const TRowShape& layout, int column, TTextRef& out) const;
    // Three-way comparison of one column in two rows when both hold native values that order
    // the same way as the values would; false when the caller must compare the values.
    static bool compareNative(const TRowShape& layout, const TRowBlock& a, const TRowBlock& b, int column,
                              TFieldType type, Qt::CaseSensitivity cs, int& result);
    qsizetype bytesUsed() const;  // block and values kept aside

private:
    struct TAside;
    void release();
    bool bit(quint32 base, int column) const;
    TAside* aside() const;
    char* FBlock = nullptr;
};
