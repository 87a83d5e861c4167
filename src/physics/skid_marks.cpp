#include "physics/skid_marks.h"

SKID_MARK_RING gSkidMarks;
