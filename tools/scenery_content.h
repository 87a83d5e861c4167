// The scenery's stock models and pictures: the planets (rows 2..12), the
// dragon's body with its collision polygons and its head with the head's two
// frame files (rows 18, 19), the six water surfaces (rows 57, 68..72), the
// sun's flare, the dragon's skin and the water pictures of levels 7 and 8.
#pragma once
#include "content_output.h"

namespace content {

// Every file of the scenery under models/ and the four pictures under levels/.
void GenerateSceneryContent(Output& out);

} // namespace content
