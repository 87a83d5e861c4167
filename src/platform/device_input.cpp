/*
 * Defines the one shared input record, zeroed at start-up.
 */
#include "platform/device_input.h"

DEVICE_INPUT_STATE gDeviceInput = {};
