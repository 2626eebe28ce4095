# Read by ctest once the tests are discovered: the tests that time a client beside a load they make themselves run
# with nothing else of the suite beside them.
set_tests_properties(
  "RequestLoad.AFloodFromOneSenderLeavesOtherClientsServedTheHeartbeatItsCadenceAndAClosedHeldMacAwake"
  "RequestLoad.FourHundredParallelHoldAndReleasePairsAreAllAnsweredAndLeaveNothing"
  "ItemOverTheBus.AFloodOfReadsOfTheItemLeavesTheAppItsTicksAndItsAnswers"
  PROPERTIES RUN_SERIAL TRUE)
