#pragma once
// What a recognition run keeps of every image it counted, so that the run can be examined
// afterwards: the acceptance curve over all rejection thresholds, the per-image result table
// and the confusion matrix. A record is written exactly where the counters are incremented,
// so the records and the seven counters always describe the same images.

#include <vector>

struct RecognitionRecord {
    int Class = 0;               // the recognised image (c, s)
    int Sample = 0;
    int Winner = 0;              // class of the best candidate
    int WinnerSample = 0;        // its sample (0 for the classifier methods)
    float MaxResponse = 0.0f;    // classifier methods: the winner's output
    float Uncertainty = 0.0f;    // classifier methods: Decide's uncertainty
    float Distance = 0.0f;       // metric method: the best candidate's distance
    bool Classifier = false;     // MaxResponse and Uncertainty are meaningful
    bool Rejected = false;       // the best candidate was rejected
    bool Authorized = false;     // the image's class is a taught ("own") person
    bool Correct() const { return Winner == Class; }
};

using RecognitionRecords = std::vector<RecognitionRecord>;
