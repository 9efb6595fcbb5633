# x
   # anything at all
	#
#
