[38][55]The tide comes in twice a day.
[77][101]Then set your watch by it,|not by the clock on the pier.
[126][162]Où est le phare ? — Là-bas.
[186][207]The lamp has been dark since March.
[221][238]Who keeps it now?
[243][278]Nobody. The keeper left for the mainland.
[302][330]And the boats?
[351][379]They steer by the church tower.
[383][416]In fog?
[491][521]In fog they stay in the harbour.
[530][550]Then we wait for the fog to lift.
[572][608]It lifts at noon, most days.
[619][651]Most days.
[657][676]Bring the lantern. And the oil.
[684][718]There's a ladder behind the door.
[731][755]Mind the seventh rung.
[780][811]Why the seventh?
[819][849]It broke the winter before last.
[899][916]Nobody mended it?
[938][960]Nobody climbs anymore.
[975][1006]Look — the glass is whole.
[1015][1030]Then it only wants light.
[1048][1070]How long will the oil last?
[1079][1112]Till morning, if we trim the wick.
[1134][1157]Do you hear that?
[1179][1213]A horn. Out past the rocks.
[1236][1267]Someone is out there.
[1353][1390]Light it. Now.
[1394][1411]It's catching!
[1431][1452]Turn the crank, slowly.
[1463][1487]They've seen it. They're turning.
[1503][1537]Towards the channel?
[1546][1576]Towards the channel.
[1587][1624]We did it.
[1644][1670]The keeper would have laughed.
[1674][1710]He'd have said we were late.
[1775][1797]Late is better than dark.
[1801][1828]Shall we stay till dawn?
[1841][1876]Someone has to.
[1900][1917]Then I'll make tea.
[1931][1951]Two sugars, like the keeper.
[1963][1998]Like the keeper.
