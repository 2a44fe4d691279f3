# The exported runtime finds the V8 library beside itself, wherever its folder is moved.
file(RPATH_SET FILE "${PROGRAM}" NEW_RPATH "$ORIGIN")
