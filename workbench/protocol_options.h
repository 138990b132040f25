#pragma once
// The protocol options of an experiment, read together (info reads the same ones):
//
//   --folds K --fold I            k-fold cross-validation, fold I of K tested
//   --leave-one-out --fold I      one image of each person a fold
//   --train-per-person N          N images of each person train, the rest are tested
//   --train-list FILE --test-list FILE   the images named in the lists (either list alone:
//                                 every other image is on the other side); with both, an
//                                 image in neither is not loaded at all
//   --inner-folds K --inner-fold J   validation within the training images: the protocol's
//                                 (or split's) test images are not loaded, its training images
//                                 are dealt into K folds and inner fold J is tested
//
// One protocol at a time, and none beside an explicit --split: each decides the marks alone.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "facedb/split_protocol.h"

struct ProtocolOptions {
    SplitProtocol Protocol;   // Rule Shares when no protocol option is given
    int InnerFolds = 0, InnerFold = 0;
    // The images a load keeps, by "person/file": with both lists, the images they name.
    std::optional<std::set<std::string>> LoadOnly() const;
    // The option a refusal of the protocol is reported under: "--fold", "--train-list", ...
    std::string OptionName() const;
};

// Reads and checks the options in v (SettingValues: texts by option name) (the lists' files are read here; whether their images
// are in the database is known only once it is loaded). OptionError with the command line's
// text: two protocols, a protocol beside --split, --fold without --folds or --leave-one-out (or
// the reverse), a fold outside 1..K, fewer than 2 folds, an unreadable list file.
ProtocolOptions ReadProtocolOptions(const std::map<std::string, std::string>& v);

// The inner protocol of a validation: fold `innerFold` of `innerFolds` over the images loaded.
SplitProtocol InnerProtocol(const ProtocolOptions& options);
