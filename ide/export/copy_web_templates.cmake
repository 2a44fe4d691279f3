# Lays out the templates "CreateHtml" and "CreateWeixin" in BIN from the sources in TEMPLATES and, when the browser
# build of the engine is in DIST, puts the engine beside them: corvex.js, corvex.wasm, its music worker corvex-audio.js
# and the Socket.IO client for the page; corvex-wx.js (ADAPTER wrapped around corvex.js), corvex.wasm and the Socket.IO
# client for the mini game, whose music plays from WeChat's own player.
foreach(_t CreateHtml CreateWeixin)
  file(REMOVE_RECURSE ${BIN}/${_t})
  file(COPY ${TEMPLATES}/${_t} DESTINATION ${BIN})
endforeach()
if(EXISTS ${DIST}/corvex.js AND EXISTS ${DIST}/corvex.wasm)
  file(COPY ${DIST}/corvex.js ${DIST}/corvex.wasm ${DIST}/socket.io.min.js DESTINATION ${BIN}/CreateHtml)
  # Without it the page decodes its music on its main thread.
  if(EXISTS ${DIST}/corvex-audio.js)
    file(COPY ${DIST}/corvex-audio.js DESTINATION ${BIN}/CreateHtml)
  endif()
  file(COPY ${DIST}/corvex.wasm ${DIST}/socket.io.min.js DESTINATION ${BIN}/CreateWeixin)
  set(ENGINE_JS ${DIST}/corvex.js)
  set(OUTPUT ${BIN}/CreateWeixin/corvex-wx.js)
  include(${CMAKE_CURRENT_LIST_DIR}/wx/make_wx_engine.cmake)
endif()
