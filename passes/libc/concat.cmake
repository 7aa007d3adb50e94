# Joins the library's module objects into one library file (-DOUT, -DIN).
file(WRITE "${OUT}" "")
foreach(f IN LISTS IN)
  file(READ "${f}" content)
  file(APPEND "${OUT}" "${content}")
endforeach()
