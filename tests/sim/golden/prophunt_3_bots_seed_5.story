[00:00.0] prophunt-sim: 1 room of 3 bots, PropHunt, 1 round of 1 min, 1 match, seed 5, embedded server
[00:11.1] Pia made room "Sim 5 room 1" and is in the match scene; the others are on their way
[00:12.1] notice: Waiting For Players
[00:15.4] Otto join the game
[00:16.1] notice: Game Start In
[00:20.3] Suki join the game
[02:09.2] round 1 over: "round win" on the screen of client 1; round wins red 1 : blue 0
[02:18.2] leaderboard (name | score | kills | prop time or deaths):
[02:18.2]   red   Pia | 0 | 0 |  00:00
[02:18.2]   blue  Otto | 0 | 0 |  00:00
[02:18.2]   blue  Suki | 0 | 0 |  00:00
[02:18.2] game over: red wins the match
[02:18.2] all 3 bots have seen 1 game result
[02:18.2] done: 1 game result, 1 round result seen by Pia; 0 kills in its records, 0 shots fired
[02:18.2] consistency: 7 points compared (0 against the master's broadcast), 354 room checks, 0 divergences, 0 unchecked
