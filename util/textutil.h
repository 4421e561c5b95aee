// Text and number helpers: fixed-width padding and trimming, zero-padded
// numbers, the date and time stamps, decimal parsing and fixed-point
// formatting, and one blanker per record layout.
//
// Texts are 8-bit and NUL-terminated; a blank is ' ' and nothing else. Most
// routines write into the caller's dst and return it. No routine allocates,
// does input or output, or reports an error. Three results are shared texts
// overwritten by the next call that makes them (DateStamp, ClockStampWide and
// the text of FormatAmount): copy them before the next call. One thread only.
//
// Records are slotted: for each field, `width` characters then one NUL.
#pragma once

// Shared texts filled by StampClock: "dd/mm/yyyy" and "hh:mm:ss" + two blanks.
extern char DateStamp[11];
extern char ClockStampWide[11];

// count copies of ch, then a NUL (count below 20480; 0 or less: empty text).
char* FillChars(int count, char ch, char* dst);

// Decimal text of value with '0' in front of the whole text (sign included) up
// to at least width characters; never cut. -1 at width 5 gives "000-1".
char* ZeroPadInt(int value, int width, char* dst);

// ZeroPadInt's text cut to its first width characters: exactly width
// characters, then a NUL (123456 at width 5 gives "12345").
char* ZeroPadIntCut(int value, int width, char* dst);

// Decimal text of value.
char* IntToText(int value, char* dst);

// src cut or blank-padded to exactly width characters (src may be dst).
char* FitWidth(const char* src, int width, char* dst);

// src without trailing blanks, but never shorter than one character: "   "
// gives " ", "" stays "" (src may be dst).
char* TrimRight(const char* src, char* dst);

// True when every character is a blank (also for the empty text).
bool IsBlank(const char* text);

// Reads the local time once and fills DateStamp and ClockStampWide.
void StampClock();

// The decimal number at the start of text: blanks and '(' (each '(' makes it
// negative), one optional sign, blanks, digits with ',' skipped, '.', fraction
// digits, then exactly "CR" makes it negative; anything else left is ignored.
double ParseAmount(const char* text);

// value rounded to decimals places, halves away from zero on the value as
// stored, right-aligned in exactly width characters, '-' before the first
// digit. When the text does not fit in width (or value is not finite) the
// field is width '*' characters instead: dst never gets more than width + 1
// bytes. decimals is taken within 0..9.
char* FormatFixed(double value, int decimals, int width, char* dst);

// Rounds value in place to decimals places exactly as FormatFixed shows it.
void RoundDecimals(double& value, int decimals);

// The text the forms show for a number: value rounded and formatted by
// FormatFixed into a shared text (width taken within 0..27).
const char* FormatAmount(double value, int width, int decimals);

// FormatAmount of ParseAmount(text).
const char* FormatAmountText(const char* text, int width, int decimals);

// Fills count slotted fields of the given widths with blanks, each followed by
// its NUL. Returns record.
char* BlankFields(char* record, const int* widths, int count);

// Record blankers, one per record layout (field widths in order):
char* BlankBinRecord(char* record);         // 50, 25
char* BlankBookRecord(char* record);        // 25, 5, 10, 1, 2
char* BlankBookLine(char* record);          // 25, 50, 50, 50, 10, 5
char* BlankLoadedRecord(char* record);      // 25, 2
char* BlankRequirementRecord(char* record); // 50, 50, 50, 10, 5
char* BlankReportRecord(char* record);      // 10, 20, 10, 10, 10, 25, 1, 50, 50, 50, 10, 5
