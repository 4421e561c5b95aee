// Amounts held exactly: a decimal text read with the grammar of ParseAmount
// (see textutil.h), kept as a whole number of billionths, so that sums and
// comparisons of weights are those of the decimal values the files hold, in
// any order, with no rounding on the way.
//
// Every text of up to 28 integer digits and 9 decimals is held exactly; that
// covers every text of a 10-character field. Sums of a million such fields
// stay far inside the range. Nothing here allocates or reports an error.
#pragma once

// The value times 10^9, a whole number.
typedef __int128 AmountUnits;

enum { kAmountUnitDecimals = 9 };

// The decimal number at the start of text, read exactly as ParseAmount reads
// it (blanks and '(' then one sign, blanks, digits with ',' skipped, '.',
// fraction digits, and "CR" ending the text making it negative). Decimals
// after the ninth, and integer digits after the 28th, are not taken.
AmountUnits ParseAmountUnits(const char* text);

// The value rounded to decimals places (0 to 9), halves away from zero, as a
// whole number of those places: 2.5 at 0 decimals gives 3, -2.5 gives -3.
AmountUnits AmountUnitsRound(AmountUnits units, int decimals);

// FormatAmount (textutil.h) of the value: the same shared text, the same
// width and layout, the value rounded once on its exact decimal digits.
const char* FormatAmountUnits(AmountUnits units, int width, int decimals);

// The whole number nearest to numerator / denominator, halves away from zero;
// 0 when denominator is 0.
AmountUnits AmountUnitsQuotient(AmountUnits numerator, AmountUnits denominator);
