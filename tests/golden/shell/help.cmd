help -v
help	-vx
help dis
HELP
