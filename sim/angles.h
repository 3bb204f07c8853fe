#ifndef MARSBASE_SIM_ANGLES_H
#define MARSBASE_SIM_ANGLES_H

// Positions on the planet are given in degrees; the trigonometry takes radians.
constexpr double PI = 3.14159265358979323846;
constexpr double DEGREES_TO_RADIANS = PI / 180.0;

#endif
