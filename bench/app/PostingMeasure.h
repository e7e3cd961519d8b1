#pragma once

// What posting to a group costs beyond the waits its channel must make. The real program posts
// the sample deals with the real preparer against the fakes, into the simulated QQ and WeChat
// groups, in real time, with every pause set to 0. Every wait the program asks for is noted (its
// Waiters are looked on), and so is every log line with the time it was written. A group's span
// runs from its line "正在进行第 i/n 个…群发送" to the next such line or the channel's
// "…群发送完成！"; its wall time is set against the waits asked for inside it.
//
// Through the QQ bot (qqThroughBot) the QQ groups' waits are the bot account's gap between two
// messages, as far as it has still to run when a message is due; the span holds the HTTP calls.
// Runs the program until the sample deals reached every group, prints the table and gives the
// exit code: 0 when every channel met the goal of at most 1.02.
int measurePosting(bool qqThroughBot);
