/*
 * Shifts a car definition's part positions in place; calls add up, and the offset must not point
 * at a field moved here, or later parts would get a changed value.
 */
#include "physics/translate_car.h"

#include "vehicle/car_info.h"

static void Add(VECTOR3& v, const VECTOR3& d) {
    v.x += d.x;
    v.y += d.y;
    v.z += d.z;
}

void TranslateCarInfo(CAR_INFO* car, const VECTOR3* offset) {
    const VECTOR3& d = *offset;
    Add(car->body.offset, d);
    for (int i = 0; i < CAR_PART_COUNT; i++) {
        Add(car->wheel[i].offset1, d);
        Add(car->spring[i].offset, d);
        Add(car->axle[i].offset, d);
        Add(car->pin[i].offset, d);
    }
    Add(car->spinner.offset, d);
    Add(car->aerial.offset, d);
}
