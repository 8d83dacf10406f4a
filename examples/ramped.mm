# The sizes of the machine of ramped.ini, in millimetres (rollini calibrate)
carriagemm = 0.0282
rollermm = 0.03
holemm = 1.8
# The motors' ramps (rollini set)
carriagestart = 3000us
rollerstart = 4500us
carriageaccel = 28.2mm/s^2
rolleraccel = 60mm/s^2
