// --test-settings, first half: the catalogue's display-name order. Stock car
// ids keep their paths; custom cars and custom levels follow each other in
// display-name order (case ignored, then the path). Prints the PASS line or
// throws the failure text.
#pragma once

void TestCatalogueOrder();
