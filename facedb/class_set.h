#pragma once
// CClassSet<T>: the per-image container. A table of rows (classes) of slots (samples), each
// slot holding a heap vector of VectorLength elements, or null. Slot (c, s) of every set
// belongs to sample s of class c of the face database. The table takes the database's own
// shape: as many rows as classes, as many slots in a row as that class has samples.
//
// Access: Vectors[c][s] is plain indexing, for c < ClassSlots() and s < SampleSlots(c) (the
// caller keeps to them); At(c, s) is the checked form, null outside the table. Vectors are
// not initialised on allocation.
//
// Storage: the vectors of AllocateAll, AllocateForDatabase and ReserveInOrder live in one
// block, taken in one allocation and never cleared; a later allocation of the same set reuses
// the block when it fits (re-scaling an input set allocates nothing), unless it would keep
// more than eight times the memory it needs. AllocateSlot's extra vector is a separate
// allocation.
//
// Raw pixels are kept as CClassSet<unsigned char> (0..255); computed data as
// CClassSet<float>.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

class CFaceDB;

// The table a set takes when no database gives its shape (a set built with a length only).
constexpr int DefaultTableClasses = 50;
constexpr int DefaultTableSamples = 30;

template <typename T>
class CClassSet {
public:
    // Vectors[c] is row c: a pointer to its SampleSlots(c) slots.
    class SlotTable {
    public:
        T** operator[](int c) const { return Rows[static_cast<std::size_t>(c)]; }

    private:
        friend class CClassSet;
        std::vector<T**> Rows;
    };

    SlotTable Vectors;
    int Empty = 1;
    int VectorLength = 0;
    // Counts the changes of the set: every allocation, Clear and AllocateSlot, and every
    // Changed() that code writing into the vectors calls when it writes. Whoever keeps
    // figures derived from the vectors compares it with the value it saw.
    unsigned long long Generation = 0;

    CClassSet() = default;
    // Builds the set with classCount x sampleCount vectors of `length` elements.
    explicit CClassSet(int length, int classCount = DefaultTableClasses, int sampleCount = DefaultTableSamples) {
        AllocateAll(length, classCount, sampleCount);
    }
    CClassSet(const CClassSet&) = delete;
    CClassSet& operator=(const CClassSet&) = delete;
    ~CClassSet() { Clear(); }

    // Frees the set, then allocates classes x samples vectors of `length` elements (length,
    // classes and samples below 0 count as 0).
    void AllocateAll(int length, int classes = DefaultTableClasses, int samples = DefaultTableSamples) {
        const std::size_t rows = classes > 0 ? static_cast<std::size_t>(classes) : 0;
        const int perRow = samples > 0 ? samples : 0;
        ReserveInOrder(rows * static_cast<std::size_t>(perRow), length);
        ShapeInOrder(std::vector<int>(rows, perRow));
    }

    // Frees the set, then allocates one vector per existing (class, sample) of db: rows
    // 0..ClassCount-1 of SampleCount slots each. A negative length means db.SampleSize.
    // Returns the number of classes. Defined in face_db.h, which knows CFaceDB.
    int AllocateForDatabase(const CFaceDB& db, int length);
    // The bytes AllocateForDatabase(db, length) takes, to be checked before it is called.
    static std::uint64_t BytesForDatabase(const CFaceDB& db, int length);

    // For a loader that fills vectors one after another before it knows how many of them a
    // row gets: frees the vectors and makes room for `count` vectors of `length` elements in
    // the block, returning its start (vector k at start + k * length). The set is empty until
    // ShapeInOrder lays the table over the block.
    T* ReserveInOrder(std::size_t count, int length) {
        DropSlots();
        VectorLength = length < 0 ? 0 : length;
        Reserved = count;
        return ClaimBlock(count * static_cast<std::size_t>(VectorLength));
    }
    // Rows of rowLengths[c] slots over the block: slot (c, s) is vector
    // rowLengths[0] + ... + rowLengths[c-1] + s of it. Requires the total to be at most the
    // count ReserveInOrder reserved. Empty = false afterwards.
    void ShapeInOrder(const std::vector<int>& rowLengths) {
        Starts.assign(1, 0);
        for (int n : rowLengths) Starts.push_back(Starts.back() + static_cast<std::size_t>(n > 0 ? n : 0));
        if (Starts.back() > Reserved) return;   // a broken promise leaves the set empty
        Slots.assign(Starts.back(), nullptr);
        const std::size_t n = static_cast<std::size_t>(VectorLength);
        for (std::size_t k = 0; k < Slots.size(); ++k) Slots[k] = Block.get() + k * n;
        LinkRows();
        Empty = 0;
        ++Generation;
    }

    // Frees every vector and the block; no rows; Empty = true.
    void Clear() {
        DropSlots();
        Block.reset();
        BlockCapacity = 0;
    }

    // Code that wrote into the vectors says so.
    void Changed() { ++Generation; }

    int ClassSlots() const { return static_cast<int>(Vectors.Rows.size()); }
    int SampleSlots(int c) const {
        return c >= 0 && c < ClassSlots() ? static_cast<int>(Starts[c + 1] - Starts[c]) : 0;
    }
    // The vector of (c, s); null outside the table or where the slot holds none.
    T* At(int c, int s) const { return s >= 0 && s < SampleSlots(c) ? Slots[Starts[c] + static_cast<std::size_t>(s)] : nullptr; }
    // Every slot has a number of its own, 0..SlotCount()-1 (row by row), for tables kept
    // beside the set. Requires (c, s) inside the table.
    std::size_t SlotIndex(int c, int s) const { return Starts[static_cast<std::size_t>(c)] + static_cast<std::size_t>(s); }
    std::size_t SlotCount() const { return Slots.size(); }
    // The bytes the vectors take.
    std::uint64_t BytesHeld() const {
        return (static_cast<std::uint64_t>(BlockCapacity) +
                static_cast<std::uint64_t>(Extras.size()) * static_cast<std::uint64_t>(VectorLength)) *
               sizeof(T);
    }

    // The slots of class c.
    T** Row(int c) { return Vectors[c]; }
    T* const* Row(int c) const { return Vectors[c]; }

    // Allocates one extra slot outside the database (the outside image of a single-image
    // recognition), growing the table to hold (c, s) where it is smaller.
    T* AllocateSlot(int c, int s) {
        if (c < 0 || s < 0) return nullptr;
        if (s >= SampleSlots(c)) Grow(c, s + 1);
        T*& slot = Slots[Starts[static_cast<std::size_t>(c)] + static_cast<std::size_t>(s)];
        if (slot == nullptr) {
            Extras.push_back(std::make_unique<T[]>(static_cast<std::size_t>(VectorLength)));
            slot = Extras.back().get();
        }
        Empty = 0;
        ++Generation;
        return slot;
    }

private:
    std::unique_ptr<T[]> Block;         // the vectors' storage
    std::size_t BlockCapacity = 0;      // elements the block holds
    std::size_t Reserved = 0;           // vectors the block was claimed for
    std::vector<T*> Slots;              // every slot, row by row
    std::vector<std::size_t> Starts{0}; // row c's slots are Slots[Starts[c]..Starts[c+1])
    std::vector<std::unique_ptr<T[]>> Extras;   // vectors of AllocateSlot

    void LinkRows() {
        Vectors.Rows.resize(Starts.size() - 1);
        for (std::size_t c = 0; c + 1 < Starts.size(); ++c) Vectors.Rows[c] = Slots.data() + Starts[c];
    }

    // Row c gets at least `length` slots (the rows before it at least none), keeping every
    // vector where it is.
    void Grow(int c, int length) {
        const std::size_t row = static_cast<std::size_t>(c);
        while (Starts.size() < row + 2) Starts.push_back(Starts.back());
        const std::size_t have = Starts[row + 1] - Starts[row];
        const std::size_t more = static_cast<std::size_t>(length) - have;
        Slots.insert(Slots.begin() + static_cast<std::ptrdiff_t>(Starts[row + 1]), more, nullptr);
        for (std::size_t r = row + 1; r < Starts.size(); ++r) Starts[r] += more;
        LinkRows();
    }

    // Frees the vectors outside the block and forgets every slot; keeps the block.
    void DropSlots() {
        Extras.clear();
        Slots.clear();
        Starts.assign(1, 0);
        Vectors.Rows.clear();
        Reserved = 0;
        Empty = 1;
        ++Generation;
    }

    // A block of at least n elements (never null); reused when it fits.
    T* ClaimBlock(std::size_t n) {
        const std::size_t want = n > 0 ? n : 1;
        if (!Block || want > BlockCapacity || want < BlockCapacity / 8) {
            Block.reset();
            BlockCapacity = 0;
            Block.reset(new T[want]);
            BlockCapacity = want;
        }
        return Block.get();
    }
};
