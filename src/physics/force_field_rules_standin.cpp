// Stand-ins until the physics step sums field forces: the region tests hold
// nowhere and the apply rules add nothing. The loaders install these by
// identity, so the records they build are already complete.
#include "physics/force_fields.h"

bool TestBoxField(const FORCE_FIELD*, const VECTOR3*) { return false; }
bool TestSphereField(const FORCE_FIELD*, const VECTOR3*) { return false; }
void ApplyLinearField(const FORCE_FIELD*, const FIELD_QUERY*, VECTOR3*, VECTOR3*) {}
void ApplyLinearFieldWithSpin(const FORCE_FIELD*, const FIELD_QUERY*, VECTOR3*, VECTOR3*) {}
void ApplyLinearFieldUnscaled(const FORCE_FIELD*, const FIELD_QUERY*, VECTOR3*, VECTOR3*) {}
void ApplyRadialField(const FORCE_FIELD*, const FIELD_QUERY*, VECTOR3*, VECTOR3*) {}
void ApplyTorqueField(const FORCE_FIELD*, const FIELD_QUERY*, VECTOR3*, VECTOR3*) {}
void ApplyDirectionalField(const FORCE_FIELD*, const FIELD_QUERY*, VECTOR3*, VECTOR3*) {}
