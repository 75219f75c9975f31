[12][29]The tide comes in twice a day.
[50][73]Then set your watch by it,|not by the clock on the pier.
[97][131]Où est le phare ? — Là-bas.
[154][175]The lamp has been dark since March.
[188][204]Who keeps it now?
[209][243]Nobody. The keeper left for the mainland.
[266][292]And the boats?
[313][339]They steer by the church tower.
[343][375]In fog?
[447][476]In fog they stay in the harbour.
[484][503]Then we wait for the fog to lift.
[525][559]It lifts at noon, most days.
[570][600]Most days.
[606][624]Bring the lantern. And the oil.
[632][665]There's a ladder behind the door.
[677][700]Mind the seventh rung.
[724][754]Why the seventh?
[761][790]It broke the winter before last.
[838][855]Nobody mended it?
[876][897]Nobody climbs anymore.
[911][941]Look — the glass is whole.
[949][964]Then it only wants light.
[981][1002]How long will the oil last?
[1011][1042]Till morning, if we trim the wick.
[1064][1086]Do you hear that?
[1107][1139]A horn. Out past the rocks.
[1161][1191]Someone is out there.
[1274][1309]Light it. Now.
[1313][1329]It's catching!
[1348][1369]Turn the crank, slowly.
[1379][1402]They've seen it. They're turning.
[1417][1450]Towards the channel?
[1459][1488]Towards the channel.
[1498][1534]We did it.
[1553][1578]The keeper would have laughed.
[1581][1616]He'd have said we were late.
[1678][1699]Late is better than dark.
[1703][1729]Shall we stay till dawn?
[1742][1775]Someone has to.
[1798][1815]Then I'll make tea.
[1828][1847]Two sugars, like the keeper.
[1859][1892]Like the keeper.
