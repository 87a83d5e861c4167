// Verification scenarios of the cameras.
#pragma once

// The car's own camera settings on car 0: custom and default mount offsets,
// the centre of mass and the car's scale, the bonnet and rear pitch, the rear
// view and the fixed mount. Car 0's settings and centre of mass are put back.
// Prints its PASS line on standard error; a failed check throws through
// ThrowAssetError("Camera test", "Optional car camera transform mismatch").
void TestAttachedCarCamera();

// The camera key across eight game modes on a scratch camera and view player:
// no change during the grid sweep, one step per press of a held key, the
// cycle far chase -> near chase -> bonnet -> far chase, nothing while paused
// or after the finish. Prints its PASS line on standard output; a failed check
// puts every kept value back and throws a runtime error with its message.
void TestCameraKeys();
