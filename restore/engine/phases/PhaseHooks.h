// Set-up steps of the grain-reduction phases that the engine core runs when
// it prepares an image. They stay empty until the grain-reduction phases
// exist.
#pragma once

namespace morv {

// Tile windows of the analysis and synthesis of grain reduction.
void BuildBlockWindows();
// Tables of the grain model that depend only on the image geometry.
void BuildGrainTables();

}  // namespace morv
