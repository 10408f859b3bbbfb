[00:00.0] prophunt-sim: 1 room of 3 bots, PropHunt, 1 round of 1 min, 1 match, seed 5, embedded server
[00:11.1] Pia made room "Sim 5 room 1" and is in the match scene; the others are on their way
[00:12.1] notice: Waiting For Players
[00:15.4] Otto join the game
[00:16.1] notice: Game Start In
[00:20.3] Suki join the game
[01:57.9] Player914 got Pia
[01:58.0] round 1 over: "round Lose" on the screen of client 1; round wins red 0 : blue 1
[02:07.0] leaderboard (name | score | kills | prop time or deaths):
[02:07.0]   red   Pia | 0 | 0 |  01:08
[02:07.0]   blue  Player914 | 100 | 1 |  00:00
[02:07.0]   blue  Player386 | 0 | 0 |  00:00
[02:07.0] game over: blue wins the match
[02:07.0] all 3 bots have seen 1 game result
[02:07.0] done: 1 game result, 1 round result seen by Pia; 1 kill in its records, 32 shots fired
[02:07.0] consistency: 7 points compared, 0 divergences, 0 unchecked
