#pragma once
// CClassSet<T>: the per-image container. A fixed table of MaxClasses x MaxSamples slots,
// each holding a heap vector of VectorLength elements, or null. Slot (c, s) of every set
// belongs to sample s of class c of the face database.
//
// Shape: allocated slots are packed from the front (rows 0..m-1 have slot 0 allocated,
// within a row slots 0..k-1). Vectors are not initialised on allocation. Element access is
// plain indexing: callers keep c < 50, s < 30.
//
// Storage: the vectors of AllocateAll and AllocateForDatabase live in one block, taken in one
// allocation and never cleared; a later allocation of the same set reuses the block when it
// fits (re-scaling an input set allocates nothing), unless it would keep more than eight
// times the memory it needs. AllocateSlot's extra vector is a separate allocation.
//
// Raw pixels are kept as CClassSet<unsigned char> (0..255); computed data as
// CClassSet<float>.

#include <cstddef>
#include <cstring>

#include "facedb/limits.h"

class CFaceDB;

template <typename T>
class CClassSet {
public:
    T* Vectors[MaxClasses][MaxSamples];
    int Empty = 1;
    int VectorLength = 0;
    // Counts the changes of the set: every allocation, Clear and AllocateSlot, and every
    // Changed() that code writing into the vectors calls when it writes. Whoever keeps
    // figures derived from the vectors compares it with the value it saw.
    unsigned long long Generation = 0;

    CClassSet() { std::memset(Vectors, 0, sizeof(Vectors)); }
    // Builds the set with all 1,500 vectors of `length` elements; the counts are not used.
    explicit CClassSet(int length, int /*classCount*/ = MaxClasses, int /*sampleCount*/ = MaxSamples)
        : CClassSet() {
        AllocateAll(length);
    }
    CClassSet(const CClassSet&) = delete;
    CClassSet& operator=(const CClassSet&) = delete;
    ~CClassSet() { Clear(); }

    // Frees the set, then allocates all 1,500 vectors of `length` elements (length >= 0).
    void AllocateAll(int length) {
        DropSlots();
        VectorLength = length < 0 ? 0 : length;
        const std::size_t n = static_cast<std::size_t>(VectorLength);
        T* p = ClaimBlock(static_cast<std::size_t>(MaxClasses) * MaxSamples * n);
        for (int c = 0; c < MaxClasses; ++c)
            for (int s = 0; s < MaxSamples; ++s, p += n) Vectors[c][s] = p;
        Empty = 0;
    }

    // Frees the set, then allocates one vector per existing (class, sample) of db.
    // A negative length means db.SampleSize. Returns the number of classes.
    // Defined in face_db.h, which knows CFaceDB.
    int AllocateForDatabase(const CFaceDB& db, int length);

    // Frees every vector and the block; nulls all slots; Empty = true.
    void Clear() {
        DropSlots();
        delete[] Block;
        Block = nullptr;
        BlockCapacity = 0;
    }

    // Code that wrote into the vectors says so.
    void Changed() { ++Generation; }

    // The 30 slots of class c.
    T** Row(int c) { return Vectors[c]; }
    T* const* Row(int c) const { return Vectors[c]; }

    // Allocates one extra slot outside the database (the outside image of a single-image
    // recognition). Keeps the packed shape: only slot (c, 0) when row c-1 is allocated or c = 0.
    T* AllocateSlot(int c, int s) {
        if (Vectors[c][s] == nullptr) Vectors[c][s] = new T[static_cast<std::size_t>(VectorLength)];
        Empty = 0;
        ++Generation;
        return Vectors[c][s];
    }

private:
    T* Block = nullptr;             // the vectors' storage
    std::size_t BlockCapacity = 0;  // elements the block holds

    bool InBlock(const T* p) const {
        // Zero-length vectors all point at the block's start.
        return Block != nullptr && p >= Block && p <= Block + BlockCapacity;
    }

    // Frees the vectors outside the block and nulls every slot; keeps the block.
    void DropSlots() {
        if (!Empty)
            for (int c = 0; c < MaxClasses; ++c)
                for (int s = 0; s < MaxSamples; ++s)
                    if (Vectors[c][s] != nullptr && !InBlock(Vectors[c][s])) delete[] Vectors[c][s];
        std::memset(Vectors, 0, sizeof(Vectors));
        Empty = 1;
        ++Generation;
    }

    // A block of at least n elements (never null); reused when it fits.
    T* ClaimBlock(std::size_t n) {
        const std::size_t want = n > 0 ? n : 1;
        if (Block == nullptr || want > BlockCapacity || want < BlockCapacity / 8) {
            delete[] Block;
            Block = nullptr;
            BlockCapacity = 0;
            Block = new T[want];
            BlockCapacity = want;
        }
        return Block;
    }

    template <typename U>
    friend int AllocateForDatabaseImpl(CClassSet<U>& set, const CFaceDB& db, int length);
};
