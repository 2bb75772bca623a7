# The built-in sample station, sourced by the scripts that record it: the synthetic scanner's
# arguments for a station in a room (cameras U and D, GPS position, a tilted instrument).
sample_station_args=(station --name Station001 --columns 720 --points 400 --passes 4 --invalid 0.02
                     --gps 46.5197,6.6323,372 --tilt 0.4,-0.25 --pictures 6 --cameras UD --checker 1)
