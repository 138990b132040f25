#pragma once
// An image of the database by its indexes: sample Sample of class Class.

struct ImageRef {
    int Class = 0, Sample = 0;
    bool operator==(const ImageRef&) const = default;
};
