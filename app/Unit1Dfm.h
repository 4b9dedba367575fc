#pragma once

// The text of Unit1.dfm, embedded at build time.
extern const char Unit1Dfm[];
