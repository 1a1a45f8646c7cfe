// The defect detection and fill core. It works row by row: one row in per
// step, one finished row out, with a column margin of four zero pixels on
// each side of its planes. Its per-row stages arrive with the correction
// pass; until then it builds the density scale and answers the engine's
// questions about its geometry, which set the engine's buffer counts.
#pragma once

#include "CSDCCoreBase.h"

class CSDCCoreAlg31 : public CSDCCoreBase {
 public:
    int32_t CorrectsInBands() const override { return 0; }
    int32_t WorksRowByRow() const override { return 1; }
    int32_t ColumnMargin() const override { return 4; }
    int32_t RowsPerStep() const override { return 1; }
    int32_t RowsReleasedPerStep() const override { return 1; }
    int32_t WantsConverterStatistics() const override { return 1; }
};
