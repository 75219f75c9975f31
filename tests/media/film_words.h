#pragma once

// The words the generated films' lines are made of, for both generators.
inline const char *const kWords[] = {
    "the", "night", "we", "found", "a", "river", "under", "old", "bridge", "and", "nobody", "knew", "where", "it",
    "went", "after", "that", "you", "should", "have", "called", "me", "before", "leaving", "town", "with", "my",
    "brother", "listen", "carefully", "this", "is", "not", "what", "I", "wanted", "remember", "morning", "train",
    "station", "money", "gone", "again", "tell", "them", "truth", "quickly", "there", "no", "time", "left", "door",
    "open", "window", "cold", "winter", "letter", "from", "father", "doctor", "said", "wait", "here", "tomorrow",
};
