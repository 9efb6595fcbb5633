bogus

   
	bogus  x y
HELP
quit
